#include <gtest/gtest.h>
#include <windows.h>
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "core/platform.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::KillCurrentProcess;
using faxapi::testing::kKilledExitCode;
using faxapi::testing::RunInChildren;
using faxapi::testing::ScopedMachine;
using faxapi::testing::StartChild;
using faxapi::testing::WaitChild;

constexpr const WCHAR* kName = WT("Global\\C:/ProgramData/a/b.json");

TEST(NamedMutex, ExistingNameIsOpenedWithAlreadyExists) {
  // A name of this test's own: under Wine, the processes of other tests share the names.
  constexpr const WCHAR* kOwnName = WT("Global\\C:/ProgramData/a/already_exists.json");
  ScopedMachine machine;
  HANDLE first = CreateMutexW(nullptr, FALSE, kOwnName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateMutexW(nullptr, FALSE, kOwnName);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  // Another process sees the name while this one holds it open.
  EXPECT_EQ(RunInChildren(1,
                          [](int) {
                            HANDLE mutex = CreateMutexW(nullptr, FALSE, kOwnName);
                            return mutex && GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
                          }),
            std::vector<int>{0});
  CloseHandle(first);
  CloseHandle(second);
  HANDLE again = CreateMutexW(nullptr, FALSE, kOwnName);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(again);
}

// The stand-in's lock files behind the names.
#ifndef _WIN32
// The lock file of a name is named by the FNV-1a hash of the name's UTF-8 form, so that every
// process and build finds the same file.
TEST(NamedMutex, LockFilesAreNamedByTheHashOfTheNamesUtf8Form) {
  ScopedMachine machine;
  // "Global\\Fax é€" and U+1F4E0 as a surrogate pair.
  const std::u16string name = u"Global\\Fax \u00e9\u20ac\U0001F4E0";
  const std::string utf8 = "Global\\Fax \xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa0";
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : utf8) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char file[32];
  std::snprintf(file, sizeof file, "%016llx.lock", static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(std::filesystem::exists(machine.folder() / "objects" / file));
  CloseHandle(mutex);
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
    const faxapi::WString name = WT("Global\\name") + faxapi::WString(1, WCHAR(WT('0') + i / 10)) +
                                faxapi::WString(1, WCHAR(WT('0') + i % 10));
    CloseHandle(CreateMutexW(nullptr, FALSE, name.c_str()));
  }
  EXPECT_EQ(OpenLockFiles(machine), 64u);
}

#endif

TEST(NamedMutex, BackslashOutsideTheNamespaceIsRefused) {
  ScopedMachine machine;
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, WT("Global\\C:\\ProgramData")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

#ifndef _WIN32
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

#endif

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
  const auto read_counter = [&] {
    int value = 0;
    std::ifstream file(counter_file);
    if (file && !(file >> value)) value = -1000;
    return value;
  };
  const auto codes = RunInChildren(6, [&](int) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (!mutex) return 1;
    for (int i = 0; i < 50; ++i) {
      if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 2;
      const int value = read_counter();
      std::ofstream(counter_file, std::ios::trunc) << value + 1;
      if (!ReleaseMutex(mutex)) return 3;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(6, 0));
  EXPECT_EQ(read_counter(), 300);
}

TEST(NamedMutex, KilledOwnerLeavesItAbandonedOnceForTheNextWaiter) {
  ScopedMachine machine;
  const auto owning = machine.drive_c() / "owning";
  const auto end = machine.drive_c() / "end";
  const int child = StartChild([&] {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
    std::ofstream{owning};
    while (!std::filesystem::exists(end)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    KillCurrentProcess();
  });
  while (!std::filesystem::exists(owning)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  std::ofstream{end};
  EXPECT_EQ(WaitChild(child), kKilledExitCode);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  ASSERT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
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

// A fork inherits the handle; Windows children open the name again.
#ifndef _WIN32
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

// Waits until path exists; false after ten seconds.
bool AwaitFile(const std::filesystem::path& path) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::filesystem::exists(path);
}

// A child that waits for the mutex without a time limit, after marking that it is about to;
// ends with 0 when it got it, 10 when it got it abandoned.
int StartWaiter(const std::filesystem::path& waiting, const std::filesystem::path& owned) {
  return StartChild([=] {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    std::ofstream{waiting};
    const DWORD result = WaitForSingleObject(mutex, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return 1;
    std::ofstream{owned};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ReleaseMutex(mutex);
    return result == WAIT_ABANDONED ? 10 : 0;
  });
}

// Several processes that take the mutex again as soon as they released it, in short holds, never
// own it at once, and every wait ends.
TEST(NamedMutex, ProcessesThatWaitAgainAtOnceExcludeEachOther) {
  ScopedMachine machine;
  struct Shared {
    int inside;
    int counter;
    int overlaps;
  };
  void* memory =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* shared = new (memory) Shared{0, 0, 0};
  const auto codes = RunInChildren(8, [&](int) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    for (int i = 0; i < 300; ++i) {
      if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
      if (shared->inside++ != 0) ++shared->overlaps;
      const int seen = shared->counter;
      if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
      shared->counter = seen + 1;
      --shared->inside;
      if (!ReleaseMutex(mutex)) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(8, 0));
  EXPECT_EQ(shared->counter, 2400);
  EXPECT_EQ(shared->overlaps, 0);
  ::munmap(memory, sizeof(Shared));
}

// A waiter that dies while others wait behind it does not keep them waiting; a bounded wait
// meanwhile ends at its time.
TEST(NamedMutex, AWaiterThatDiesWaitingPassesItsTurnOn) {
  ScopedMachine machine;
  const auto folder = machine.drive_c();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  const int first = StartWaiter(folder / "first-waiting", folder / "first-owned");
  ASSERT_TRUE(AwaitFile(folder / "first-waiting"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int second = StartWaiter(folder / "second-waiting", folder / "second-owned");
  ASSERT_TRUE(AwaitFile(folder / "second-waiting"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(first, SIGKILL);
  EXPECT_EQ(WaitChild(first), kKilledExitCode);
  EXPECT_EQ(RunInChildren(1,
                          [](int) {
                            HANDLE other = CreateMutexW(nullptr, FALSE, kName);
                            const auto start = std::chrono::steady_clock::now();
                            if (WaitForSingleObject(other, 100) != WAIT_TIMEOUT) return 1;
                            const auto waited = std::chrono::steady_clock::now() - start;
                            return waited >= std::chrono::milliseconds(100) &&
                                           waited < std::chrono::seconds(5)
                                       ? 0
                                       : 2;
                          }),
            std::vector<int>{0});
  ASSERT_TRUE(ReleaseMutex(mutex));
  const bool owned = AwaitFile(folder / "second-owned");
  if (!owned) ::kill(second, SIGKILL);
  EXPECT_TRUE(owned);
  EXPECT_EQ(WaitChild(second), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "first-owned"));
  CloseHandle(mutex);
}

// An owner that dies while several wait leaves the mutex abandoned to exactly one of them.
TEST(NamedMutex, AnOwnerThatDiesLeavesItAbandonedToOneOfTheWaiters) {
  ScopedMachine machine;
  const auto folder = machine.drive_c();
  const int owner = StartChild([&] {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
    if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 1;
    std::ofstream{folder / "owning"};
    if (!AwaitFile(folder / "die")) return 2;
    KillCurrentProcess();
  });
  ASSERT_TRUE(AwaitFile(folder / "owning"));
  std::vector<int> waiters;
  for (int i = 0; i < 3; ++i) {
    const std::string number = std::to_string(i);
    waiters.push_back(StartWaiter(folder / ("waiting" + number), folder / ("owned" + number)));
    ASSERT_TRUE(AwaitFile(folder / ("waiting" + number)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ofstream{folder / "die"};
  EXPECT_EQ(WaitChild(owner), kKilledExitCode);
  std::vector<int> codes;
  for (const int waiter : waiters) codes.push_back(WaitChild(waiter));
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 10}));
}

#endif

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
