// Last error, critical sections, the tick count, and the other small kernel calls.
#pragma once

#include "winapi/windef.h"

WINAPI_EXPORT DWORD WINAPI GetLastError();
WINAPI_EXPORT void WINAPI SetLastError(DWORD error);

// Milliseconds since the machine started, wrapping after 49.7 days.
WINAPI_EXPORT DWORD WINAPI GetTickCount();

// A recursive lock of the threads of one process.
struct CRITICAL_SECTION {
  alignas(8) BYTE storage[40];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
WINAPI_EXPORT void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
WINAPI_EXPORT void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
WINAPI_EXPORT void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
WINAPI_EXPORT void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);
