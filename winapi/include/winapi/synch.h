// Kernel object handles and the named mutexes shared by every process of the machine.
#pragma once

#include "winapi/windef.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Closes a file, mutex or token handle.
WINAPI_EXPORT BOOL WINAPI CloseHandle(HANDLE object);

// A mutex is recursive for its owning thread; one that a thread or process left while owning
// it is handed to the next waiter with WAIT_ABANDONED.
WINAPI_EXPORT HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES mutex_attributes, BOOL initial_owner,
                                         LPCWSTR name);
WINAPI_EXPORT BOOL WINAPI ReleaseMutex(HANDLE mutex);
WINAPI_EXPORT DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
