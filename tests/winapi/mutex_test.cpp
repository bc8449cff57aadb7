#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::RunInChildren;
using faxapi::testing::ScopedMachine;
using faxapi::testing::StartChild;
using faxapi::testing::WaitChild;

constexpr const char16_t* kName = u"Global\\C:/ProgramData/a/b.json";

TEST(NamedMutex, ExistingNameIsOpenedWithAlreadyExists) {
  ScopedMachine machine;
  HANDLE first = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  // Another process sees the name while this one holds it open.
  EXPECT_EQ(RunInChildren(1,
                          [](int) {
                            HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
                            return mutex && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
                          }),
            std::vector<int>{0});
  CloseHandle(first);
  CloseHandle(second);
  HANDLE again = CreateMutexW(nullptr, FALSE, kName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
}

// A name whose lock file was removed since this process last used it is made anew, and processes
// still exclude each other; once closed, other processes no longer see it.
TEST(NamedMutex, ALockFileRemovedSinceTheLastUseIsMadeAgain) {
  ScopedMachine machine;
  CloseHandle(CreateMutexW(nullptr, FALSE, kName));
  std::filesystem::remove_all(machine.folder() / "objects");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(RunInChildren(1,
                          [](int) {
                            HANDLE other = CreateMutexW(nullptr, FALSE, kName);
                            if (!other || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
                            return WaitForSingleObject(other, 0) == WAIT_TIMEOUT ? 0 : 2;
                          }),
            std::vector<int>{0});
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_EQ(RunInChildren(1,
                          [](int) {
                            HANDLE other = CreateMutexW(nullptr, FALSE, kName);
                            if (!other || GetLastError() != ERROR_SUCCESS) return 1;
                            return WaitForSingleObject(other, 0) == WAIT_OBJECT_0 ? 0 : 2;
                          }),
            std::vector<int>{0});
}

// How many of the process's open files are lock files of the machine's named objects.
std::size_t OpenLockFiles(const ScopedMachine& machine) {
  namespace fs = std::filesystem;
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (!error && target.parent_path() == fs::canonical(machine.folder() / "objects")) ++count;
  }
  return count;
}

// The lock files of names no longer open are kept for their next use, those of the latest
// names when there are more than the stand-in keeps.
TEST(NamedMutex, TheLockFilesOfTheLatestNamesAreKeptForTheirNextUse) {
  ScopedMachine machine;
  for (int i = 0; i < 100; ++i) {
    const std::u16string name = u"Global\\name" + std::u16string(1, char16_t(u'0' + i / 10)) +
                                std::u16string(1, char16_t(u'0' + i % 10));
    CloseHandle(CreateMutexW(nullptr, FALSE, name.c_str()));
  }
  EXPECT_EQ(OpenLockFiles(machine), 64u);
}

TEST(NamedMutex, BackslashOutsideTheNamespaceIsRefused) {
  ScopedMachine machine;
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\C:\\ProgramData"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(NamedMutex, ANameThatCannotBeMadeFailsWithoutBlockingTheNextCall) {
  ScopedMachine machine;
  // A file where the lock files' folder belongs: no lock file can be made.
  std::fclose(std::fopen((machine.folder() / "objects").c_str(), "w"));
  const auto codes = RunInChildren(1, [&](int) {
    ::alarm(20);  // a call that blocks ends the child instead of the test
    if (CreateMutexW(nullptr, FALSE, kName) != nullptr) return 1;
    if (GetLastError() != ERROR_ACCESS_DENIED) return 2;
    std::filesystem::remove(machine.folder() / "objects");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (!mutex || WaitForSingleObject(mutex, 0) != WAIT_OBJECT_0) return 3;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
}

TEST(NamedMutex, OwnerThreadMayWaitAgainAndOthersWaitForTheLastRelease) {
  ScopedMachine machine;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  // A second handle of the same thread shares the ownership.
  HANDLE other_handle = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_EQ(WaitForSingleObject(other_handle, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseMutex(other_handle));
  const auto try_from_thread = [&] {
    DWORD result = 0;
    std::thread([&] {
      result = WaitForSingleObject(mutex, 0);
      if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    }).join();
    return result;
  };
  EXPECT_EQ(try_from_thread(), WAIT_TIMEOUT);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(try_from_thread(), WAIT_TIMEOUT);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(try_from_thread(), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(other_handle);
  CloseHandle(mutex);
}

TEST(NamedMutex, ThreadsOfOneProcessExcludeEachOther) {
  ScopedMachine machine;
  int counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
      for (int i = 0; i < 200; ++i) {
        WaitForSingleObject(mutex, INFINITE);
        if (inside.fetch_add(1) != 0) overlapped = true;
        const int seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        inside.fetch_sub(1);
        ReleaseMutex(mutex);
      }
      CloseHandle(mutex);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 800);
}

TEST(NamedMutex, ProcessesExcludeEachOther) {
  ScopedMachine machine;
  const auto counter_file = machine.drive_c() / "counter";
  const auto codes = RunInChildren(6, [&](int) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (!mutex) return 1;
    for (int i = 0; i < 50; ++i) {
      if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 2;
      FILE* file = std::fopen(counter_file.c_str(), "r");
      int value = 0;
      if (file) {
        if (std::fscanf(file, "%d", &value) != 1) value = -1000;
        std::fclose(file);
      }
      file = std::fopen(counter_file.c_str(), "w");
      std::fprintf(file, "%d", value + 1);
      std::fclose(file);
      if (!ReleaseMutex(mutex)) return 3;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(6, 0));
  FILE* file = std::fopen(counter_file.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int value = 0;
  EXPECT_EQ(std::fscanf(file, "%d", &value), 1);
  std::fclose(file);
  EXPECT_EQ(value, 300);
}

TEST(NamedMutex, KilledOwnerLeavesItAbandonedOnceForTheNextWaiter) {
  ScopedMachine machine;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int child = StartChild([&] {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
    [[maybe_unused]] auto written = ::write(ready[1], "x", 1);
    ::pause();
    return 0;
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  ::kill(child, SIGKILL);
  EXPECT_EQ(WaitChild(child), 128 + SIGKILL);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(NamedMutex, ThreadThatEndsOwningItAbandonsIt) {
  ScopedMachine machine;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  std::thread([&] { WaitForSingleObject(mutex, INFINITE); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  ReleaseMutex(mutex);
  HANDLE unnamed = CreateMutexW(nullptr, FALSE, nullptr);
  std::thread([&] { WaitForSingleObject(unnamed, INFINITE); }).join();
  EXPECT_EQ(WaitForSingleObject(unnamed, INFINITE), WAIT_ABANDONED);
  ReleaseMutex(unnamed);
  CloseHandle(unnamed);
  CloseHandle(mutex);
}

TEST(NamedMutex, ForkedChildDoesNotInheritOwnership) {
  ScopedMachine machine;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kName);  // made here, so owned at once
  ASSERT_NE(mutex, nullptr);
  const auto codes = RunInChildren(1, [&](int) {
    if (WaitForSingleObject(mutex, 0) != WAIT_TIMEOUT) return 1;  // the inherited handle
    if (ReleaseMutex(mutex) || GetLastError() != ERROR_NOT_OWNER) return 2;
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
  ASSERT_TRUE(ReleaseMutex(mutex));
  // Once released here, the child's inherited handle can own it.
  EXPECT_EQ(
      RunInChildren(1, [&](int) { return WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0 ? 0 : 1; }),
      std::vector<int>{0});
  CloseHandle(mutex);
}

TEST(NamedMutex, BadHandlesFail) {
  ScopedMachine machine;
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7777), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x7777)));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_TRUE(CloseHandle(mutex));
  EXPECT_FALSE(CloseHandle(mutex));
}

}  // namespace
