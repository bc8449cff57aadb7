#include "machine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scoped_machine.h"

namespace winapi_internal {
namespace {

using faxapi::testing::ScopedMachine;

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
