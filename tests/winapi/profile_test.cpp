#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

constexpr char kIni[] =
    "; a comment line\r\n"
    "orphan=before any section\r\n"
    "[Common_Scope]\r\n"
    "Archive_FileName=archive.cfz\r\n"
    "  Spaced Key  =   spaced value   \r\n"
    "quoted=\"  in quotes  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "mixed=\"a'\r\n"
    "twice=\"\"b\"\"\r\n"
    "empty=\r\n"
    "; hidden=comment\r\n"
    "   ;indented=comment\r\n"
    "novalue\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "long=0123456789\r\n"
    "[ui_scope]\n"
    "dup=other section\n"
    "[  padded  ]\n"
    "k=v\n"
    "[common_scope]\n"
    "late=the second section of the same name is not read\n";

TEST(PrivateProfile, ReadsValuesAsWindowsDoes) {
  ScopedMachine machine;
  WriteFile(machine.drive_c() / "Drv" / "test.ini", kIni);
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* fallback;
    DWORD size;
    std::u16string text;
    DWORD result;
  };
  const std::vector<Case> cases = {
      {u"common_scope", u"Archive_FileName", nullptr, 260, u"archive.cfz", 11},
      {u"COMMON_SCOPE", u"archive_filename", nullptr, 260, u"archive.cfz", 11},
      {u"common_scope", u"Spaced Key", nullptr, 260, u"spaced value", 12},
      {u"common_scope", u"  spaced key ", nullptr, 260, u"spaced value", 12},
      {u"common_scope", u"quoted", nullptr, 260, u"  in quotes  ", 13},
      {u"common_scope", u"single", nullptr, 260, u"x", 1},
      {u"common_scope", u"half", nullptr, 260, u"\"open", 5},
      {u"common_scope", u"mixed", nullptr, 260, u"\"a'", 3},
      {u"common_scope", u"twice", nullptr, 260, u"\"b\"", 3},
      {u"common_scope", u"empty", u"fallback", 260, u"", 0},
      {u"common_scope", u"hidden", u"", 260, u"", 0},
      {u"common_scope", u";hidden", u"", 260, u"", 0},
      {u"common_scope", u"indented", u"", 260, u"", 0},
      {u"common_scope", u"novalue", u"d", 260, u"d", 1},
      {u"common_scope", u"dup", nullptr, 260, u"first", 5},
      {u"common_scope", u"late", u"", 260, u"", 0},
      {u"common_scope", u"orphan", u"", 260, u"", 0},
      {u"ui_scope", u"dup", nullptr, 260, u"other section", 13},
      {u"padded", u"k", nullptr, 260, u"v", 1},
      // Cut to fit: the text is terminated and size - 1 is answered.
      {u"common_scope", u"long", nullptr, 11, u"0123456789", 10},
      {u"common_scope", u"long", nullptr, 5, u"0123", 4},
      {u"common_scope", u"long", nullptr, 1, u"", 0},
      // Missing section or key: the default without trailing blanks, or the empty text.
      {u"common_scope", u"missing", u"  default  ", 260, u"  default", 9},
      {u"common_scope", u"missing", nullptr, 260, u"", 0},
      {u"no_scope", u"Archive_FileName", u"d", 260, u"d", 1},
      {u"common_scope", u"missing", u"0123456789", 4, u"012", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "key " << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key))
                 << " size " << c.size);
    std::vector<WCHAR> buffer(c.size + 1, u'#');
    const DWORD result = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer.data(),
                                                  c.size, u"C:\\drv\\TEST.INI");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.size], u'#');  // nothing written past the buffer
  }
}

TEST(PrivateProfile, MissingFileGivesTheDefault) {
  ScopedMachine machine;
  WCHAR buffer[16] = {u'#'};
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"dflt", buffer, 16, u"C:\\none.ini"), 4u);
  EXPECT_EQ(std::u16string(buffer), u"dflt");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", nullptr, buffer, 16, u"C:\\none.ini"), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"x", nullptr, 16, u"C:\\none.ini"), 0u);
}

TEST(PrivateProfile, NameWithoutFolderLiesInTheWindowsFolder) {
  ScopedMachine machine;
  WriteFile(machine.drive_c() / "Windows" / "win.ini", "[s]\nk=v\n");
  WCHAR buffer[8] = {};
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", nullptr, buffer, 8, u"win.ini"), 1u);
  EXPECT_EQ(std::u16string(buffer), u"v");
}

TEST(PrivateProfile, ReadsUtf16AndUtf8FilesByTheirMarksOthersInTheCodePage) {
  Json::Value settings;
  settings["code_page"] = 1252;
  ScopedMachine machine(settings);
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : std::u16string(u"[s]\r\nk=caf\u00e9\u20ac\r\n")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  WriteFile(machine.drive_c() / "u16.ini", utf16);
  WriteFile(machine.drive_c() / "u8.ini", "\xEF\xBB\xBF[s]\nk=caf\xC3\xA9\xE2\x82\xAC\n");
  WriteFile(machine.drive_c() / "ansi.ini", "[s]\nk=caf\xE9\x80\n");
  for (const char16_t* file : {u"C:\\u16.ini", u"C:\\u8.ini", u"C:\\ansi.ini"}) {
    WCHAR buffer[16] = {};
    EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", nullptr, buffer, 16, file), 5u);
    EXPECT_EQ(std::u16string(buffer), u"caf\u00e9\u20ac");
  }
}

// The file is read as it is now: after a change in place of a file long unchanged, and in the
// code page of the machine at the time of the call.
TEST(PrivateProfile, ReadsTheFileAsItIsNowInTheCurrentCodePage) {
  ScopedMachine machine(faxapi::testing::CodePage(1252));
  const auto file = machine.drive_c() / "drv" / "now.ini";
  const auto read = [] {
    WCHAR buffer[16] = {};
    GetPrivateProfileStringW(u"s", u"k", nullptr, buffer, 16, u"C:\\drv\\NOW.ini");
    return std::u16string(buffer);
  };
  WriteFile(file, "[s]\nk=\xB1\n");
  EXPECT_EQ(read(), u"\u00b1");
  machine.SetSettings(faxapi::testing::CodePage(932));
  EXPECT_EQ(read(), u"\uff71");
  // Long enough for the file's times alone to tell that its content is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(read(), u"\uff71");
  std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "[s]\nk=A";
  EXPECT_EQ(read(), u"A");
}

TEST(PrivateProfile, ListsSectionsAndKeys) {
  ScopedMachine machine;
  WriteFile(machine.drive_c() / "list.ini", "[one]\na=1\nbb=2\n[two]\n");
  WCHAR buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 32, u"C:\\list.ini"), 8u);
  EXPECT_EQ(std::u16string(buffer, 9), std::u16string(u"one\0two\0\0", 9));
  EXPECT_EQ(GetPrivateProfileStringW(u"ONE", nullptr, nullptr, buffer, 32, u"C:\\list.ini"), 5u);
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"a\0bb\0\0", 6));
  // Too small: the last text is cut and closed by two NULs; size - 2 is answered.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"one", nullptr, nullptr, buffer, 5, u"C:\\list.ini"), 3u);
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"a\0b\0\0#", 6));
  EXPECT_EQ(GetPrivateProfileStringW(u"two", nullptr, nullptr, buffer, 32, u"C:\\list.ini"), 0u);
  EXPECT_EQ(std::u16string(buffer, 2), std::u16string(u"\0\0", 2));
}

}  // namespace
