// Share modes of open files, within a process and across processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/platform.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

constexpr DWORD kRead = GENERIC_READ;
constexpr DWORD kWrite = GENERIC_WRITE;
constexpr DWORD kBoth = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kAttributes = 0x0080u;  // FILE_READ_ATTRIBUTES
constexpr DWORD kDelete = 0x00010000u;  // DELETE
constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareWrite = FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const faxapi::WString kFile = WT("C:\\Data\\shared");

HANDLE Open(DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
  return CreateFileW(kFile.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

class FileShares : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.drive_c() / "Data");
    std::ofstream(path(), std::ios::binary) << "content";
  }
  fs::path path() const { return machine_.drive_c() / "Data" / "shared"; }
  std::string Content() const {
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScopedMachine machine_;
};

struct ShareCase {
  DWORD first_access, first_share;
  DWORD second_access, second_share;
  bool second_opens;
};

TEST_F(FileShares, ASecondOpenMustFitTheFirstBothWays) {
  const ShareCase cases[] = {
      {kRead, kShareRead, kRead, kShareRead, true},
      {kRead, kShareRead, kWrite, kShareAll, false},  // the first denies writing
      {kRead, kShareAll, kWrite, kShareAll, true},
      {kRead, kShareAll, kRead, kShareRead, true},
      {kWrite, kShareAll, kRead, kShareRead, false},   // the second denies the first's writing
      {kWrite, kShareWrite, kRead, kShareAll, false},  // the first denies reading
      {kBoth, 0, kRead, kShareAll, false},
      {kBoth, 0, kAttributes, 0, true},  // attributes only take no part
      {kAttributes, 0, kBoth, 0, true},
      {kRead, kShareRead, kDelete, kShareAll, false},  // the first denies deleting
      {kRead, kShareAll, kDelete, kShareAll, true},
      {kDelete, kShareAll, kRead, kShareRead | kShareWrite, false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.first_access << "/" << c.first_share
                                    << " then " << c.second_access << "/" << c.second_share);
    HANDLE first = Open(c.first_access, c.first_share);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = Open(c.second_access, c.second_share);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      EXPECT_TRUE(CloseHandle(second));
    }
    EXPECT_TRUE(CloseHandle(first));
    // Once the first is closed, nothing of it is left.
    HANDLE again = Open(c.second_access, c.second_share);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
  }
}

TEST_F(FileShares, ARefusedOpenLeavesTheFileAsItWas) {
  HANDLE reader = Open(kRead, kShareRead);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    EXPECT_EQ(Open(kWrite, kShareAll, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(Content(), "content");
  }
  CloseHandle(reader);
  HANDLE writer = Open(kWrite, kShareAll, CREATE_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(writer);
  EXPECT_EQ(Content(), "");
}

TEST_F(FileShares, DeletingAndMovingNeedTheDeleteShareOfEveryHandle) {
  HANDLE reader = Open(kRead, kShareRead | kShareWrite);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(kFile.c_str(), WT("C:\\Data\\moved"), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Content(), "content");
  CloseHandle(reader);

  HANDLE sharing = Open(kRead, kShareAll);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(MoveFileExW(kFile.c_str(), WT("C:\\Data\\moved"), 0));
  EXPECT_TRUE(DeleteFileW(WT("C:\\Data\\moved")));
  CloseHandle(sharing);
}

TEST_F(FileShares, AnotherProcessesHandlesCountUntilItEnds) {
  const fs::path holding = path().parent_path() / "holding";
  const fs::path end = path().parent_path() / "end";
  const auto wait_for = [](const fs::path& file) {
    while (!fs::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  const int child = faxapi::testing::StartChild([&] {
    if (Open(kBoth, 0) == INVALID_HANDLE_VALUE) return 1;
    std::ofstream{holding};
    wait_for(end);
    faxapi::testing::KillCurrentProcess();  // with the handle open
  });
  wait_for(holding);
  EXPECT_EQ(Open(kRead, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  std::ofstream{end};
  EXPECT_EQ(faxapi::testing::WaitChild(child), faxapi::testing::kKilledExitCode);
  HANDLE after = Open(kBoth, 0);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  CloseHandle(after);
}

}  // namespace
