// MoveFileExW, changes in a folder that nobody may write, and the process that ends at a given
// change of a file, on the stand-in machine.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

void Put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string Get(const fs::path& file) {
  if (!fs::exists(file)) return "-";
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MoveCase {
  const char* name;
  const char* target;  // the content of the target before; "-" for none, "/" for a folder
  bool target_read_only;
  DWORD flags;
  DWORD error;        // ERROR_SUCCESS when the move succeeds
  const char* after;  // the target's content afterwards
};

TEST(MoveFileExW, ReplacesOnlyWhenAskedAndAllowed) {
  const MoveCase cases[] = {
      {"new name", "-", false, 0, ERROR_SUCCESS, "new"},
      {"existing, not asked", "old", false, 0, ERROR_ALREADY_EXISTS, "old"},
      {"existing, replaced", "old", false, MOVEFILE_REPLACE_EXISTING, ERROR_SUCCESS, "new"},
      {"written through", "old", false, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH,
       ERROR_SUCCESS, "new"},
      {"read-only target", "old", true, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, "old"},
      {"folder target", "/", false, MOVEFILE_REPLACE_EXISTING, ERROR_ACCESS_DENIED, "/"},
      {"delayed move", "old", false, MOVEFILE_REPLACE_EXISTING | 0x4, ERROR_INVALID_PARAMETER,
       "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMachine machine;
    const fs::path folder = machine.drive_c() / "Data";
    Put(folder / "source", "new");
    if (std::string(c.target) == "/") {
      fs::create_directories(folder / "Target");
    } else if (std::string(c.target) != "-") {
      Put(folder / "Target", c.target);
      if (c.target_read_only) fs::permissions(folder / "Target", fs::perms::owner_read);
    }
    SetLastError(ERROR_SUCCESS);
    const BOOL moved = MoveFileExW(u"C:\\data\\Source", u"C:\\DATA\\target", c.flags);
    EXPECT_EQ(moved != FALSE, c.error == ERROR_SUCCESS);
    if (!moved) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    const fs::path target = folder / (std::string(c.target) == "-" ? "target" : "Target");
    EXPECT_EQ(fs::is_directory(target) ? "/" : Get(target), c.after);
    EXPECT_EQ(fs::exists(folder / "source"), !moved);
  }
}

TEST(MoveFileExW, MissingSourceOrFolder) {
  ScopedMachine machine;
  Put(machine.drive_c() / "Data" / "source", "x");
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\none", u"C:\\Data\\target", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\source", u"C:\\None\\target", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(MoveFileExW(nullptr, u"C:\\Data\\target", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(MoveFileExW(u"C:\\Data\\source", u"C:\\Data\\SOURCE", 0));  // onto itself
  EXPECT_EQ(Get(machine.drive_c() / "Data" / "source"), "x");
}

// A forked child shares the open file's pointer: the parent's move to the start is made, also on
// a handle that nothing of the parent has moved.
TEST(Files, PointerOfAHandleThatAForkedChildMoved) {
  ScopedMachine machine;
  Put(machine.drive_c() / "f.bin", "0123456789");
  HANDLE file = CreateFileW(u"C:\\f.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int child = faxapi::testing::StartChild(
      [&] { return SetFilePointer(file, 5, nullptr, FILE_BEGIN) == 5 ? 0 : 1; });
  ASSERT_EQ(faxapi::testing::WaitChild(child), 0);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  char buffer[2] = {};
  DWORD count = 0;
  ASSERT_TRUE(ReadFile(file, buffer, 2, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "01");
  CloseHandle(file);
}

// Access rights are mode bits on the stand-in machine, and they bind the host's root too.
TEST(Files, NothingLeavesOrEntersAFolderThatNobodyMayWrite) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "Data";
  Put(folder / "kept", "k");
  Put(machine.drive_c() / "source", "s");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(DeleteFileW(u"C:\\Data\\kept"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"C:\\Data\\kept", u"C:\\kept", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(u"C:\\source", u"C:\\Data\\source", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(Get(folder / "kept"), "k");
  EXPECT_TRUE(DeleteFileW(u"C:\\Data\\kept"));
}

// A child that writes a file through a temporary one, ending at each change in turn: what it
// leaves is a temporary file cut short, never a target that is.
TEST(Files, AProcessEndsAtTheChangeItWasToldOf) {
  ScopedMachine machine;
  fs::create_directories(machine.drive_c() / "Data");
  const auto write = [] {
    HANDLE file = CreateFileW(u"C:\\Data\\temporary", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, "abcd", 4, &written, nullptr);
    CloseHandle(file);
    return ok &&
                   MoveFileExW(u"C:\\Data\\temporary", u"C:\\Data\\target",
                               MOVEFILE_REPLACE_EXISTING) &&
                   DeleteFileW(u"C:\\Data\\target")
               ? 0
               : 1;
  };
  struct Step {
    const char* temporary;
    const char* target;
  };
  const Step steps[] = {{"-", "-"}, {"ab", "-"}, {"abcd", "-"}, {"-", "abcd"}};
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    const int code = faxapi::testing::WaitChild(faxapi::testing::StartChild([&] {
      winapi_internal::EndProcessAtFileChange(step);
      return write();
    }));
    EXPECT_EQ(code, 128 + 9);
    EXPECT_EQ(Get(machine.drive_c() / "Data" / "temporary"), steps[step - 1].temporary);
    EXPECT_EQ(Get(machine.drive_c() / "Data" / "target"), steps[step - 1].target);
    fs::remove(machine.drive_c() / "Data" / "temporary");
    fs::remove(machine.drive_c() / "Data" / "target");
  }
  EXPECT_EQ(faxapi::testing::WaitChild(faxapi::testing::StartChild([&] {
              winapi_internal::EndProcessAtFileChange(5);
              return write();
            })),
            0);
  winapi_internal::EndProcessAtFileChange(1);
  winapi_internal::EndProcessAtFileChange(0);  // disarmed
  EXPECT_EQ(write(), 0);
}

}  // namespace
