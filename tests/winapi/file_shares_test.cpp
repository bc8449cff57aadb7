// Share modes of open files, within a process and across processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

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
  // Signs between a test and its child: files beside the shared one.
  void Sign(const char* name) const { std::ofstream{path().parent_path() / name}; }
  void WaitFor(const char* name) const {
    while (!fs::exists(path().parent_path() / name)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Lets the child end and waits for its exit code; the file is then free for a handle that
  // shares nothing.
  void EndChildThenOpenAlone(int child, int exit_code = 0) const {
    Sign("end");
    EXPECT_EQ(faxapi::testing::WaitChild(child), exit_code);
    HANDLE after = Open(kBoth, 0);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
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
  const int child = faxapi::testing::StartChild([&] {
    if (Open(kBoth, 0) == INVALID_HANDLE_VALUE) return 1;
    Sign("holding");
    WaitFor("end");
    faxapi::testing::KillCurrentProcess();  // with the handle open
  });
  WaitFor("holding");
  EXPECT_EQ(Open(kRead, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EndChildThenOpenAlone(child, faxapi::testing::kKilledExitCode);
}

// Each of a process's handles keeps its own accesses and denials: closing one takes away only
// what no other handle of the process still has.
TEST_F(FileShares, AnotherProcessSeesWhatItsOtherHandlesStillHold) {
  // This process has had a handle to the file before its child starts.
  HANDLE before = Open(kRead, kShareRead);
  ASSERT_NE(before, INVALID_HANDLE_VALUE);
  CloseHandle(before);
  const int child = faxapi::testing::StartChild([&] {
    HANDLE denies_deleting = Open(kRead, kShareRead);
    HANDLE shares_deleting = Open(kRead, kShareRead | FILE_SHARE_DELETE);
    if (denies_deleting == INVALID_HANDLE_VALUE || shares_deleting == INVALID_HANDLE_VALUE) {
      return 1;
    }
    Sign("opened");
    WaitFor("checked");
    CloseHandle(denies_deleting);
    Sign("closed");
    WaitFor("end");
    return 0;  // ends with the other handle open
  });
  WaitFor("opened");
  EXPECT_EQ(Open(kDelete, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(kFile.c_str()));
  Sign("checked");
  WaitFor("closed");
  HANDLE deleter = Open(kDelete, kShareAll);
  EXPECT_NE(deleter, INVALID_HANDLE_VALUE);
  CloseHandle(deleter);
  // The handle left still reads and denies writing.
  EXPECT_EQ(Open(kWrite, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(Open(kRead, kShareWrite), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EndChildThenOpenAlone(child);
}

// Threads of one process that open at once: a writer that shares nothing is alone with the file,
// readers that share reading are together.
TEST_F(FileShares, ThreadsOfOneProcessOpenAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kOpensEach = 200;
  std::atomic<int> readers{0}, writers{0}, overlaps{0}, other_errors{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, writer = t % 2 == 0] {
      for (int opened = 0; opened < kOpensEach;) {
        HANDLE file = writer ? Open(kWrite, 0) : Open(kRead, kShareRead);
        if (file == INVALID_HANDLE_VALUE) {
          if (GetLastError() != ERROR_SHARING_VIOLATION) ++other_errors;
          std::this_thread::yield();
          continue;
        }
        ++opened;
        // Each looks at the others once it holds the file and again before it lets it go.
        std::atomic<int>& mine = writer ? writers : readers;
        ++mine;
        for (int look = 0; look < 2; ++look) {
          if (writers != (writer ? 1 : 0) || (writer && readers != 0)) ++overlaps;
          std::this_thread::yield();
        }
        --mine;
        CloseHandle(file);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(other_errors.load(), 0);
  HANDLE after = Open(kBoth, 0);
  EXPECT_NE(after, INVALID_HANDLE_VALUE);
  CloseHandle(after);
}

// Processes and their threads that each add one to a count kept in the file, each under a handle
// that shares nothing: no addition is lost.
TEST_F(FileShares, AnOpenThatSharesNothingIsAloneAcrossProcesses) {
  constexpr int kChildren = 4;
  constexpr int kThreads = 2;
  constexpr int kAdditions = 50;
  { std::ofstream(path(), std::ios::binary | std::ios::trunc).write("\0\0\0\0", 4); }
  const auto add = [] {
    for (int added = 0; added < kAdditions;) {
      HANDLE file = Open(kBoth, 0);
      if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
        std::this_thread::yield();
        continue;
      }
      DWORD count = 0, done = 0;
      bool ok = ReadFile(file, &count, sizeof count, &done, nullptr) && done == sizeof count;
      std::this_thread::yield();  // another adder would read the same count meanwhile
      ++count;
      ok = ok && SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
           WriteFile(file, &count, sizeof count, &done, nullptr) && done == sizeof count;
      CloseHandle(file);
      if (!ok) return false;
      ++added;
    }
    return true;
  };
  const auto codes = faxapi::testing::RunInChildren(kChildren, [&](int) {
    std::atomic<bool> all{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([&] { all = add() && all; });
    for (std::thread& thread : threads) thread.join();
    return all ? 0 : 1;
  });
  EXPECT_EQ(codes, std::vector<int>(kChildren, 0));
  const std::string content = Content();
  ASSERT_EQ(content.size(), 4u);
  DWORD count = 0;
  std::copy(content.begin(), content.end(), reinterpret_cast<char*>(&count));
  EXPECT_EQ(count, static_cast<DWORD>(kChildren * kThreads * kAdditions));
}

// A fork inherits the handle; Windows children open the file again.
#ifndef _WIN32
TEST_F(FileShares, AForkedChildsInheritedHandleHoldsUntilBothClosedIt) {
  HANDLE file = Open(kBoth, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int child = faxapi::testing::StartChild([&] {
    if (Open(kRead, kShareAll) != INVALID_HANDLE_VALUE) return 1;  // the inherited handle denies
    Sign("checked");
    WaitFor("end");
    return 0;
  });
  WaitFor("checked");
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Open(kRead, kShareAll), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EndChildThenOpenAlone(child);
}

// The machine's state made anew while the process runs: the process's later opens count with the
// new state, whether or not it has a handle open from before.
TEST_F(FileShares, AShareStateMadeAnewCountsForLaterOpens) {
  for (const bool one_open : {false, true}) {
    SCOPED_TRACE(one_open ? "with a handle open" : "with none open");
    fs::remove(path().parent_path() / "opened");
    const int child = faxapi::testing::StartChild([&] {
      WaitFor("opened");
      return Open(kWrite, kShareAll) == INVALID_HANDLE_VALUE ? 0 : 1;
    });
    HANDLE before = Open(kRead, kShareAll);
    ASSERT_NE(before, INVALID_HANDLE_VALUE);
    if (!one_open) CloseHandle(before);
    fs::remove(machine_.folder() / "file_shares.lock");
    HANDLE file = Open(kRead, kShareRead);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Sign("opened");
    EXPECT_EQ(faxapi::testing::WaitChild(child), 0);
    CloseHandle(file);
    if (one_open) CloseHandle(before);
  }
}
#endif

}  // namespace
