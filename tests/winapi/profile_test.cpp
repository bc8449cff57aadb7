#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"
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
    const WCHAR* section;
    const WCHAR* key;
    const WCHAR* fallback;
    DWORD size;
    faxapi::WString text;
    DWORD result;
  };
  const std::vector<Case> cases = {
      {WT("common_scope"), WT("Archive_FileName"), nullptr, 260, WT("archive.cfz"), 11},
      {WT("COMMON_SCOPE"), WT("archive_filename"), nullptr, 260, WT("archive.cfz"), 11},
      {WT("common_scope"), WT("Spaced Key"), nullptr, 260, WT("spaced value"), 12},
      {WT("common_scope"), WT("  spaced key "), nullptr, 260, WT("spaced value"), 12},
      {WT("common_scope"), WT("quoted"), nullptr, 260, WT("  in quotes  "), 13},
      {WT("common_scope"), WT("single"), nullptr, 260, WT("x"), 1},
      {WT("common_scope"), WT("half"), nullptr, 260, WT("\"open"), 5},
      {WT("common_scope"), WT("mixed"), nullptr, 260, WT("\"a'"), 3},
      {WT("common_scope"), WT("twice"), nullptr, 260, WT("\"b\""), 3},
      {WT("common_scope"), WT("empty"), WT("fallback"), 260, WT(""), 0},
      {WT("common_scope"), WT("hidden"), WT(""), 260, WT(""), 0},
      {WT("common_scope"), WT(";hidden"), WT(""), 260, WT(""), 0},
      {WT("common_scope"), WT("indented"), WT(""), 260, WT(""), 0},
      {WT("common_scope"), WT("novalue"), WT("d"), 260, WT("d"), 1},
      {WT("common_scope"), WT("dup"), nullptr, 260, WT("first"), 5},
      {WT("common_scope"), WT("late"), WT(""), 260, WT(""), 0},
      {WT("common_scope"), WT("orphan"), WT(""), 260, WT(""), 0},
      {WT("ui_scope"), WT("dup"), nullptr, 260, WT("other section"), 13},
      {WT("padded"), WT("k"), nullptr, 260, WT("v"), 1},
      // Cut to fit: the text is terminated and size - 1 is answered.
      {WT("common_scope"), WT("long"), nullptr, 11, WT("0123456789"), 10},
      {WT("common_scope"), WT("long"), nullptr, 5, WT("0123"), 4},
      {WT("common_scope"), WT("long"), nullptr, 1, WT(""), 0},
      // Missing section or key: the default without trailing blanks, or the empty text.
      {WT("common_scope"), WT("missing"), WT("  default  "), 260, WT("  default"), 9},
      {WT("common_scope"), WT("missing"), nullptr, 260, WT(""), 0},
      {WT("no_scope"), WT("Archive_FileName"), WT("d"), 260, WT("d"), 1},
      {WT("common_scope"), WT("missing"), WT("0123456789"), 4, WT("012"), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "key " << std::string(c.key, c.key + std::char_traits<WCHAR>::length(c.key))
                 << " size " << c.size);
    std::vector<WCHAR> buffer(c.size + 1, WT('#'));
    const DWORD result = GetPrivateProfileStringW(c.section, c.key, c.fallback, buffer.data(),
                                                  c.size, WT("C:\\drv\\TEST.INI"));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(faxapi::WString(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.size], WT('#'));  // nothing written past the buffer
  }
}

TEST(PrivateProfile, MissingFileGivesTheDefault) {
  ScopedMachine machine;
  WCHAR buffer[16] = {WT('#')};
  EXPECT_EQ(GetPrivateProfileStringW(WT("s"), WT("k"), WT("dflt"), buffer, 16, WT("C:\\none.ini")), 4u);
  EXPECT_EQ(faxapi::WString(buffer), WT("dflt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrivateProfileStringW(WT("s"), WT("k"), nullptr, buffer, 16, WT("C:\\none.ini")), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(GetPrivateProfileStringW(WT("s"), WT("k"), WT("x"), nullptr, 16, WT("C:\\none.ini")), 0u);
}

TEST(PrivateProfile, NameWithoutFolderLiesInTheWindowsFolder) {
  ScopedMachine machine;
  WriteFile(machine.drive_c() / "Windows" / "tolvafax.ini", "[s]\nk=v\n");
  WCHAR buffer[8] = {};
  EXPECT_EQ(GetPrivateProfileStringW(WT("s"), WT("k"), nullptr, buffer, 8, WT("TolvaFax.ini")), 1u);
  EXPECT_EQ(faxapi::WString(buffer), WT("v"));
  std::filesystem::remove(machine.drive_c() / "Windows" / "tolvafax.ini");
}

TEST(PrivateProfile, ReadsUtf16AndUtf8FilesByTheirMarksOthersInTheCodePage) {
  Json::Value settings;
  settings["code_page"] = 1252;
  ScopedMachine machine(settings);
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  std::string utf16 = "\xFF\xFE";
  for (WCHAR c : faxapi::WString(WT("[s]\r\nk=caf\u00e9\u20ac\r\n"))) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  WriteFile(machine.drive_c() / "u16.ini", utf16);
  WriteFile(machine.drive_c() / "u8.ini", "\xEF\xBB\xBF[s]\nk=caf\xC3\xA9\xE2\x82\xAC\n");
  WriteFile(machine.drive_c() / "ansi.ini", "[s]\nk=caf\xE9\x80\n");
  for (const WCHAR* file : {WT("C:\\u16.ini"), WT("C:\\u8.ini"), WT("C:\\ansi.ini")}) {
    WCHAR buffer[16] = {};
    EXPECT_EQ(GetPrivateProfileStringW(WT("s"), WT("k"), nullptr, buffer, 16, file), 5u);
    EXPECT_EQ(faxapi::WString(buffer), WT("caf\u00e9\u20ac"));
  }
}

// The file is read as it is now: after a change in place of a file long unchanged, and in the
// code page of the machine at the time of the call.
TEST(PrivateProfile, ReadsTheFileAsItIsNowInTheCurrentCodePage) {
  ScopedMachine machine(faxapi::testing::CodePage(1252));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  const auto file = machine.drive_c() / "drv" / "now.ini";
  const auto read = [] {
    WCHAR buffer[16] = {};
    GetPrivateProfileStringW(WT("s"), WT("k"), nullptr, buffer, 16, WT("C:\\drv\\NOW.ini"));
    return faxapi::WString(buffer);
  };
  WriteFile(file, "[s]\nk=\xB1\n");
  EXPECT_EQ(read(), WT("\u00b1"));
  machine.SetSettings(faxapi::testing::CodePage(932));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(read(), WT("\uff71"));
  // Long enough for the file's times alone to tell that its content is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(read(), WT("\uff71"));
  std::fstream(file, std::ios::binary | std::ios::in | std::ios::out) << "[s]\nk=A";
  EXPECT_EQ(read(), WT("A"));
}

TEST(PrivateProfile, ListsSectionsAndKeys) {
  ScopedMachine machine;
  WriteFile(machine.drive_c() / "list.ini", "[one]\na=1\nbb=2\n[two]\n");
  WCHAR buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), WT('#'));
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 32, WT("C:\\list.ini")), 8u);
  EXPECT_EQ(faxapi::WString(buffer, 9), faxapi::WString(WT("one\0two\0\0"), 9));
  EXPECT_EQ(GetPrivateProfileStringW(WT("ONE"), nullptr, nullptr, buffer, 32, WT("C:\\list.ini")), 5u);
  EXPECT_EQ(faxapi::WString(buffer, 6), faxapi::WString(WT("a\0bb\0\0"), 6));
  // Too small: the last text is cut and closed by two NULs; size - 2 is answered.
  std::fill(std::begin(buffer), std::end(buffer), WT('#'));
  EXPECT_EQ(GetPrivateProfileStringW(WT("one"), nullptr, nullptr, buffer, 5, WT("C:\\list.ini")), 3u);
  EXPECT_EQ(faxapi::WString(buffer, 6), faxapi::WString(WT("a\0b\0\0#"), 6));
  EXPECT_EQ(GetPrivateProfileStringW(WT("two"), nullptr, nullptr, buffer, 32, WT("C:\\list.ini")), 0u);
  EXPECT_EQ(faxapi::WString(buffer, 2), faxapi::WString(WT("\0\0"), 2));
}

}  // namespace
