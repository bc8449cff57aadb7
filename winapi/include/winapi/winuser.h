#pragma once

#include "winapi/windef.h"

#define MB_OK 0x00000000u
#define MB_ICONWARNING 0x00000030u
#define MB_TOPMOST 0x00040000u

#define IDOK 1

// Never shows anything or waits: each call appends one JSON line {"owner", "text", "caption",
// "type"} to message_boxes.log in the machine folder, and answers IDOK.
WINAPI_EXPORT int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Windows, window hooks and window procedures. The stand-in machine has no windows: every call
// on a window handle fails with ERROR_INVALID_WINDOW_HANDLE. Hooks are recorded per process and,
// with no window to create, never called.
struct HHOOK__;
using HHOOK = HHOOK__*;
using HOOKPROC = LRESULT(CALLBACK*)(int code, WPARAM wparam, LPARAM lparam);
using WNDPROC = LRESULT(CALLBACK*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;

// What a WH_CALLWNDPROCRET hook is given: a message that a window procedure has returned from.
struct CWPRETSTRUCT {
  LRESULT lResult;
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};

#define WH_MIN (-1)
#define WH_CALLWNDPROCRET 12
#define WH_MAX 14
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define WM_NCCREATE 0x0081u
#define WM_INITDIALOG 0x0110u
#define SWP_NOSIZE 0x0001u
#define SWP_NOZORDER 0x0004u

// A hook of a thread (thread non-zero) or of every thread, which needs the module of its
// procedure. Errors: ERROR_INVALID_HOOK_FILTER, ERROR_INVALID_FILTER_PROC,
// ERROR_HOOK_NEEDS_HMOD.
WINAPI_EXPORT HHOOK WINAPI SetWindowsHookExW(int id, HOOKPROC procedure, HINSTANCE module,
                                             DWORD thread);
// ERROR_INVALID_HOOK_HANDLE for a hook that is not installed.
WINAPI_EXPORT BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
// 0: there is never a next hook to call.
WINAPI_EXPORT LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);
WINAPI_EXPORT LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
WINAPI_EXPORT LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// Calls the procedure; 0 for a null one.
WINAPI_EXPORT LRESULT WINAPI CallWindowProcW(WNDPROC procedure, HWND window, UINT message,
                                             WPARAM wparam, LPARAM lparam);
WINAPI_EXPORT HWND WINAPI GetParent(HWND window);
WINAPI_EXPORT BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
WINAPI_EXPORT BOOL WINAPI SetWindowPos(HWND window, HWND insert_after, int x, int y, int width,
                                       int height, UINT flags);
