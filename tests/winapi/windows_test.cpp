// Windows, hooks and memory writes of the stand-in machine, which has no display.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <thread>

#include "machine.h"

namespace {

LRESULT CALLBACK NoHook(int, WPARAM, LPARAM) { return 0; }

TEST(WindowHooks, AreRecordedUntilRemoved) {
  struct Case {
    int id;
    HOOKPROC procedure;
    HINSTANCE module;
    DWORD thread;
    DWORD error;  // ERROR_SUCCESS: installed
  };
  const auto some_module = reinterpret_cast<HINSTANCE>(0x1000);
  const Case cases[] = {
      {WH_CALLWNDPROCRET, &NoHook, nullptr, GetCurrentThreadId(), ERROR_SUCCESS},
      {WH_CALLWNDPROCRET, &NoHook, some_module, GetCurrentThreadId(), ERROR_SUCCESS},
      {WH_CALLWNDPROCRET, &NoHook, some_module, 0, ERROR_SUCCESS},
      {WH_CALLWNDPROCRET, &NoHook, nullptr, 0, ERROR_HOOK_NEEDS_HMOD},
      {WH_CALLWNDPROCRET, nullptr, nullptr, GetCurrentThreadId(), ERROR_INVALID_FILTER_PROC},
      {WH_MAX + 1, &NoHook, nullptr, GetCurrentThreadId(), ERROR_INVALID_HOOK_FILTER},
  };
  const std::size_t before = winapi_internal::InstalledHookCount();
  for (const Case& test : cases) {
    SetLastError(ERROR_SUCCESS);
    const HHOOK hook = SetWindowsHookExW(test.id, test.procedure, test.module, test.thread);
    EXPECT_EQ(GetLastError(), test.error) << test.id << " " << test.thread;
    if (test.error != ERROR_SUCCESS) {
      EXPECT_EQ(hook, nullptr);
      continue;
    }
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(winapi_internal::InstalledHookCount(), before + 1);
    EXPECT_EQ(CallNextHookEx(hook, 0, 0, 0), 0);
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
  }
  EXPECT_EQ(winapi_internal::InstalledHookCount(), before);
}

LRESULT CALLBACK Echo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return reinterpret_cast<LRESULT>(window) + message + static_cast<LRESULT>(wparam) + lparam;
}

TEST(Windows, NoHandleNamesAWindow) {
  const auto window = reinterpret_cast<HWND>(0x20);
  RECT rect{};
  const auto fails = [](auto result) {
    const bool failed = !result && GetLastError() == ERROR_INVALID_WINDOW_HANDLE;
    SetLastError(ERROR_SUCCESS);
    return failed;
  };
  EXPECT_TRUE(fails(GetWindowLongPtrW(window, GWLP_WNDPROC)));
  EXPECT_TRUE(fails(SetWindowLongPtrW(window, GWLP_WNDPROC, 1)));
  EXPECT_TRUE(fails(GetParent(window)));
  EXPECT_TRUE(fails(GetWindowRect(window, &rect)));
  EXPECT_TRUE(fails(SetWindowPos(window, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER)));
  EXPECT_EQ(CallWindowProcW(&Echo, window, 1, 2, 3), 0x26);
  EXPECT_EQ(CallWindowProcW(nullptr, window, 1, 2, 3), 0);
}

TEST(Threads, EachHasItsOwnId) {
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(GetCurrentThreadId(), 0u);
  EXPECT_NE(other, GetCurrentThreadId());
}

// Two pages of the test's own: read-only, and one left unmapped behind them. They are placed far
// below where the kernel puts new mappings, so no allocation of the process fills the hole.
class ProcessMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages = MAP_FAILED;
    for (std::uintptr_t hint = 0x200000000000u; pages == MAP_FAILED && hint < 0x300000000000u;
         hint += 0x1000000000u) {
      pages = mmap(reinterpret_cast<void*>(hint), 2 * page_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    }
    ASSERT_NE(pages, MAP_FAILED);
    memory_ = static_cast<char*>(pages);
    ASSERT_EQ(munmap(memory_ + page_, page_), 0);
    ASSERT_EQ(mprotect(memory_, page_, PROT_READ), 0);
  }
  void TearDown() override { munmap(memory_, page_); }

  std::size_t page_ = 0;
  char* memory_ = nullptr;
};

TEST_F(ProcessMemory, ProtectionChangesAndAnswersThePrevious) {
  DWORD previous = 0;
  ASSERT_TRUE(VirtualProtect(memory_ + 8, 8, PAGE_READWRITE, &previous));
  EXPECT_EQ(previous, PAGE_READONLY);
  memory_[8] = 1;  // writable now
  ASSERT_TRUE(VirtualProtect(memory_ + 8, 8, PAGE_EXECUTE_READ, &previous));
  EXPECT_EQ(previous, PAGE_READWRITE);
  ASSERT_TRUE(VirtualProtect(memory_, 1, PAGE_READONLY, &previous));
  EXPECT_EQ(previous, PAGE_EXECUTE_READ);

  struct Failure {
    void* address;
    SIZE_T size;
    DWORD protection;
    PDWORD old;
    DWORD error;
  };
  const Failure failures[] = {
      {memory_ + page_ - 4, 8, PAGE_READWRITE, &previous, ERROR_INVALID_ADDRESS},
      {memory_ + page_, 8, PAGE_READWRITE, &previous, ERROR_INVALID_ADDRESS},
      {memory_, 8, 0x1234, &previous, ERROR_INVALID_PARAMETER},
      {memory_, 8, PAGE_READWRITE, nullptr, ERROR_NOACCESS},
  };
  for (const Failure& failure : failures) {
    EXPECT_FALSE(VirtualProtect(failure.address, failure.size, failure.protection, failure.old));
    EXPECT_EQ(GetLastError(), failure.error);
  }
}

TEST_F(ProcessMemory, WritesReadOnlyPagesOfTheProcessOnly) {
  const std::uint64_t value = 0x1122334455667788u;
  SIZE_T written = 0;
  ASSERT_TRUE(WriteProcessMemory(GetCurrentProcess(), memory_ + 16, &value, sizeof value, &written));
  EXPECT_EQ(written, sizeof value);
  EXPECT_EQ(std::memcmp(memory_ + 16, &value, sizeof value), 0);
  DWORD previous = 0;
  ASSERT_TRUE(VirtualProtect(memory_, 1, PAGE_READONLY, &previous));
  EXPECT_EQ(previous, PAGE_READONLY);  // put back after the write

  EXPECT_FALSE(WriteProcessMemory(GetCurrentProcess(), memory_ + page_ - 4, &value, sizeof value,
                                  &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PARTIAL_COPY));
  EXPECT_EQ(written, 0u);
  EXPECT_NE(std::memcmp(memory_ + page_ - 4, &value, 4), 0);
  EXPECT_FALSE(WriteProcessMemory(reinterpret_cast<HANDLE>(0x40), memory_, &value, sizeof value,
                                  &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
