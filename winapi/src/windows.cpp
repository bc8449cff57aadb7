// Windows and window hooks. The machine has no display: no window exists, so every call on a
// window handle fails as Windows fails for a handle that names no window. Hooks are kept in a
// per-process table and never called.
#include <windows.h>

#include <mutex>
#include <set>

#include "machine.h"

namespace winapi_internal {
namespace {

struct HookTable {
  std::mutex mutex;
  std::set<HHOOK> hooks;
  std::uintptr_t next = 1;
};

HookTable& Hooks() {
  static auto* table = new HookTable;  // hooks may be removed from static destructors
  return *table;
}

template <typename Result>
Result NoWindow() {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return Result{};
}

}  // namespace

std::size_t InstalledHookCount() {
  std::lock_guard lock(Hooks().mutex);
  return Hooks().hooks.size();
}

}  // namespace winapi_internal

using winapi_internal::Hooks;
using winapi_internal::NoWindow;

HHOOK WINAPI SetWindowsHookExW(int id, HOOKPROC procedure, HINSTANCE module, DWORD thread) {
  if (id < WH_MIN || id > WH_MAX) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!procedure) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  if (thread == 0 && !module) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  auto& table = Hooks();
  std::lock_guard lock(table.mutex);
  const auto hook = reinterpret_cast<HHOOK>(table.next++ << 4);
  table.hooks.insert(hook);
  return hook;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  auto& table = Hooks();
  std::lock_guard lock(table.mutex);
  if (table.hooks.erase(hook) == 0) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

LONG_PTR WINAPI GetWindowLongPtrW(HWND, int) { return NoWindow<LONG_PTR>(); }

LONG_PTR WINAPI SetWindowLongPtrW(HWND, int, LONG_PTR) { return NoWindow<LONG_PTR>(); }

LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                               LPARAM lparam) {
  return procedure ? procedure(window, message, wparam, lparam) : 0;
}

HWND WINAPI GetParent(HWND) { return NoWindow<HWND>(); }

BOOL WINAPI GetWindowRect(HWND, LPRECT) { return NoWindow<BOOL>(); }

BOOL WINAPI SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return NoWindow<BOOL>(); }
