#include "machine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace winapi_internal {
namespace {

using faxapi::testing::RunInChildren;
using faxapi::testing::ScopedMachine;
namespace fs = std::filesystem;

TEST(MachinePaths, ComponentsMatchWithoutCaseExactCaseFirst) {
  ScopedMachine machine;
  std::filesystem::create_directories(machine.drive_c() / "ProgramData" / "Tolva");
  std::filesystem::create_directories(machine.drive_c() / "ProgramData" / "TOLVA");
  EXPECT_EQ(*MapPath(u"C:\\programdata\\TOLVA\\new.txt"),
            machine.drive_c() / "ProgramData" / "TOLVA" / "new.txt");
  EXPECT_EQ(*MapPath(u"c:/PROGRAMDATA/tolva/x/../y"),
            machine.drive_c() / "ProgramData" / "Tolva" / "y");
  EXPECT_EQ(*MapPath(u"D:\\a"), machine.folder() / "drive_d" / "a");
  EXPECT_FALSE(MapPath(u"\\rooted\\without\\drive"));
  EXPECT_FALSE(MapPath(u"C:relative"));
}

// A relative path starts at the process's current folder, inside the machine or outside it.
TEST(MachinePaths, RelativePathsStartAtTheCurrentFolder) {
  ScopedMachine machine;
  const auto folder = machine.drive_c() / "Work";
  std::filesystem::create_directories(folder / "Sub");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  const auto inside = MapPath(u".\\sub\\DriverInfo.json");
  const auto up = MapPath(u"..\\other");
  std::filesystem::current_path("/");
  const auto outside = MapPath(u"usr");
  std::filesystem::current_path(previous);
  EXPECT_EQ(*inside, folder / "Sub" / "DriverInfo.json");
  EXPECT_EQ(*up, machine.drive_c() / "other");
  EXPECT_EQ(*outside, std::filesystem::path("/usr"));
}

TEST(MachinePaths, WindowsPathsRoundTrip) {
  ScopedMachine machine;
  EXPECT_EQ(ToWindowsPath(machine.drive_c() / "Windows" / "a.dll"), u"C:\\Windows\\a.dll");
  EXPECT_EQ(ToWindowsPath(machine.drive_c()), u"C:\\");
  EXPECT_EQ(ToWindowsPath("/usr/lib/x.so"), u"Z:\\usr\\lib\\x.so");
  EXPECT_EQ(*MapPath(u"Z:\\usr\\lib\\x.so"), std::filesystem::path("/usr/lib/x.so"));
}

// Host paths in every form: normal or not, inside the machine folder or beside it.
TEST(MachinePaths, WindowsPathsOfHostPathsInEveryForm) {
  ScopedMachine machine;
  const std::string folder = machine.folder().string();
  const struct {
    std::string host;
    std::u16string windows;
  } cases[] = {
      // An empty Windows path: the host path on drive Z:.
      {folder + "/drive_c/Windows/System32", u"C:\\Windows\\System32"},
      {folder + "/drive_c/", u"C:\\"},
      {folder + "/drive_c//Windows/./x/../a.dll", u"C:\\Windows\\a.dll"},
      {folder + "/drive_d/\xc3\xa9t\xc3\xa9", u"D:\\\u00e9t\u00e9"},
      {folder, u""},
      {folder + "/spooler/drivers.json", u""},
      {folder + "/drive_c/../drive_c", u"C:\\"},
      {folder + "x/drive_c/a", u""},
      {"/", u"Z:\\"},
      {"/usr//lib/", u"Z:\\usr\\lib"},
  };
  for (const auto& [host, windows] : cases) {
    std::u16string expected = windows;
    if (expected.empty()) {
      expected = u"Z:";
      for (const auto& component : fs::path(host).lexically_normal()) {
        if (!component.empty() && component != "/")
          expected += u"\\" + FromUtf8(component.string());
      }
    }
    EXPECT_EQ(ToWindowsPath(host), expected) << host;
  }
}

// Texts of any length convert to UTF-8 and back, whatever lies where.
TEST(MachinePaths, LongTextsConvertToUtf8AndBack) {
  for (const std::size_t repeats : {1, 37, 100}) {
    for (const std::size_t lead : {0, 1, 2, 3}) {
      std::u16string text(lead, u'x');
      std::string utf8(lead, 'x');
      for (std::size_t i = 0; i < repeats; ++i) {
        text += u"a\u00E9\u20AC\U0001F600";
        utf8 += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
      }
      EXPECT_EQ(ToUtf8(text), utf8) << repeats << " " << lead;
      EXPECT_EQ(FromUtf8(utf8), text) << repeats << " " << lead;
    }
  }
}

// The machine folder follows FAXAPI_MACHINE however the environment changes: entries added
// before and after it, an earlier one removed (the later ones move down), its value replaced,
// and the whole environment cleared and made again, smaller (the new array may take the old
// one's place).
TEST(MachineFolder, FollowsTheVariableThroughEveryChangeOfTheEnvironment) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      saved.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  for (int i = 0; i < 20; ++i) {
    ::setenv(("FAXAPI_TEST_FILLER_" + std::to_string(i)).c_str(), "x", 1);
  }
  ::setenv("FAXAPI_MACHINE", "/tmp/machine-a", 1);
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-a");
  for (int i = 0; i < 40; ++i) {
    ::setenv(("FAXAPI_TEST_LATER_" + std::to_string(i)).c_str(), "y", 1);
  }
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-a");
  ::unsetenv("FAXAPI_TEST_FILLER_3");
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-a");
  ::setenv("FAXAPI_MACHINE", "/tmp/machine-b", 1);
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-b");
  ::clearenv();
  ::setenv("FAXAPI_MACHINE", "/tmp/machine-c", 1);
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-c");
  ::clearenv();
  ::setenv("HOME", "/tmp/home", 1);
  EXPECT_EQ(MachineFolderText(), "/tmp/home/.local/share/faxapi/machine");
  // A program's own array, made smaller in place: the entry found before lies past its end.
  static char filler[] = "FAXAPI_TEST_OWN=z";
  static char machine_d[] = "FAXAPI_MACHINE=/tmp/machine-d";
  static char machine_e[] = "FAXAPI_MACHINE=/tmp/machine-e";
  std::vector<char*> own(33, filler);
  own[31] = machine_d;
  own[32] = nullptr;
  environ = own.data();
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-d");
  own[0] = machine_e;
  own[1] = nullptr;
  EXPECT_EQ(MachineFolderText(), "/tmp/machine-e");
  ::clearenv();
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

// ASCII runs and the units between them: a text that ends or starts in either, a pair split by
// ASCII, and lone surrogates (written as their three bytes).
TEST(MachinePaths, AsciiRunsAndOtherUnitsConvertToUtf8) {
  const struct {
    std::u16string_view text;
    std::string_view utf8;
  } cases[] = {
      {u"", ""},
      {u"C:\\ProgramData\\Records", "C:\\ProgramData\\Records"},
      {u"\u00E9", "\xC3\xA9"},
      {u"ab\u00E9", "ab\xC3\xA9"},
      {u"\u00E9ab", "\xC3\xA9" "ab"},
      {u"\xD83D" u"a\xDE00", "\xED\xA0\xBD" "a\xED\xB8\x80"},
      {u"a\xD83D", "a\xED\xA0\xBD"},
      {u"\xDE00\xD83D\xDE00z", "\xED\xB8\x80\xF0\x9F\x98\x80z"},
  };
  for (const auto& [text, utf8] : cases) {
    EXPECT_EQ(ToUtf8(text), utf8) << ToUtf8(text).size();
  }
}

// Names compare without case for ASCII and Latin-1 letters only; "*" and "?" match any run and
// any one unit.
TEST(MachinePaths, NamesMatchWithoutCaseForAsciiAndLatin1Letters) {
  const struct {
    std::u16string_view a, b;
    bool equal;
  } names[] = {
      {u"Fax.DLL", u"fax.dll", true},
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},
      {u"\u00F7", u"\u00D7", false},
      {u"\u00FF", u"\u00DF", false},
      {u"\u0101", u"\u0100", false},
      {u"ab", u"abc", false},
      {u"", u"", true},
  };
  for (const auto& [a, b, equal] : names) {
    EXPECT_EQ(NamesEqual(a, b), equal) << ToUtf8(a) << " " << ToUtf8(b);
    EXPECT_EQ(MatchesSpec(a, b), equal) << ToUtf8(a) << " " << ToUtf8(b);
  }
  const struct {
    std::u16string_view spec, name;
    bool matches;
  } specs[] = {
      {u"*.DLL", u"tolvfxdb.dll", true},
      {u"TOLV?XDB.*", u"tolvfxdb.dll", true},
      {u"*a*b", u"xAyB", true},
      {u"*a*b", u"xAyBc", false},
      {u"*", u"", true},
      {u"?", u"", false},
      {u"a**", u"A", true},
      {u"*\u00C9", u"caf\u00E9", true},
      {u"a?c", u"abbc", false},
  };
  for (const auto& [spec, name, matches] : specs) {
    EXPECT_EQ(MatchesSpec(spec, name), matches) << ToUtf8(spec) << " " << ToUtf8(name);
  }
}

// A lookup without case sees every change of the folder since an earlier lookup listed it, made
// by this process or another, however soon after.
TEST(MachinePaths, LookupsWithoutCaseSeeEveryChangeOfTheFolder) {
  ScopedMachine machine;
  const fs::path drive = machine.drive_c();
  const auto found = [&](const char16_t* path) {
    return MapPath(path)->lexically_relative(drive).generic_string();
  };
  const auto put = [](const fs::path& file) { std::ofstream(file) << "1"; };
  fs::create_directories(drive / "Data");
  put(drive / "Data" / "Report.TXT");
  ASSERT_EQ(found(u"C:\\data\\report.txt"), "Data/Report.TXT");
  struct Step {
    const char* change;
    std::function<void()> make;
    const char16_t* path;
    const char* found;
  };
  const Step steps[] = {
      {"removed", [&] { fs::remove(drive / "Data" / "Report.TXT"); }, u"C:\\data\\report.txt",
       "Data/report.txt"},
      {"made by another process",
       [&] { RunInChildren(1, [&](int) { return put(drive / "Data" / "REPORT.txt"), 0; }); },
       u"C:\\DATA\\Report.txt", "Data/REPORT.txt"},
      {"renamed", [&] { fs::rename(drive / "Data" / "REPORT.txt", drive / "Data" / "Other.txt"); },
       u"C:\\data\\OTHER.TXT", "Data/Other.txt"},
      {"the folder replaced",
       [&] {
         fs::remove_all(drive / "Data");
         fs::create_directories(drive / "DATA");
         put(drive / "DATA" / "report.Txt");
       },
       u"C:\\data\\REPORT.TXT", "DATA/report.Txt"},
      // A forked child looks for itself: this process still sees what the child changed.
      {"removed by a child that looked it up",
       [&] {
         RunInChildren(1, [&](int) {
           fs::remove(drive / "DATA" / "report.Txt");
           return found(u"C:\\data\\report.txt") == "DATA/report.txt" ? 0 : 1;
         });
       },
       u"C:\\data\\Report.TXT", "DATA/Report.TXT"},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(found(step.path), step.found) << step.change;
  }
}

TEST(MachineSettings, DefaultsAndChanges) {
  ScopedMachine machine;
  EXPECT_EQ(Settings()->code_page, 1252u);
  EXPECT_EQ(Settings()->decimal_separator, u".");
  Json::Value settings;
  settings["code_page"] = 932;
  settings["decimal_separator"] = ",";
  settings["user_name"] = "Jos\xC3\xA9";
  machine.SetSettings(settings);
  EXPECT_EQ(Settings()->code_page, 932u);
  EXPECT_EQ(Settings()->decimal_separator, u",");
  EXPECT_EQ(Settings()->user_name, u"Jos\u00e9");
}

TEST(MachineSettings, ARewriteThatKeepsTheSizeAndTheTimeIsSeen) {
  ScopedMachine machine;
  const fs::path file = machine.folder() / "machine.json";
  const auto write = [&](const char* text) { std::ofstream(file, std::ios::trunc) << text; };
  write(R"({"code_page": 1252})");
  EXPECT_EQ(Settings()->code_page, 1252u);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  write(R"({"code_page": 1250})");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(Settings()->code_page, 1250u);
}

TEST(MachineSettings, ATickCountStopsTheClock) {
  ScopedMachine machine;
  Json::Value settings;
  settings["tick_count"] = 4000000000u;
  machine.SetSettings(settings);
  EXPECT_EQ(GetTickCount(), 4000000000u);
  EXPECT_EQ(GetTickCount(), 4000000000u);
  machine.SetSettings(Json::Value(Json::objectValue));
  const DWORD running = GetTickCount();
  EXPECT_NE(running, 4000000000u);
}

TEST(MachineStateFiles, AFileThatCannotBeReplacedIsNotWritten) {
  ScopedMachine machine;
  // A folder that is not empty holds the file's place: the rename fails.
  const std::filesystem::path file = machine.folder() / "state.json";
  std::filesystem::create_directories(file / "inside");
  Json::Value value(Json::objectValue);
  value["a"] = 1;
  EXPECT_FALSE(WriteJsonFileAtomically(file, value));
  EXPECT_FALSE(UpdateJsonFile(file, [](Json::Value& root) { root["b"] = 2; }));
  for (const auto& entry : std::filesystem::directory_iterator(machine.folder())) {
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
  }
}

TEST(MachineText, Utf8RoundTripKeepsSurrogatePairs) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600";
  EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
  EXPECT_EQ(ToUtf8(u"\u20ac"), "\xE2\x82\xAC");
}

}  // namespace
}  // namespace winapi_internal
