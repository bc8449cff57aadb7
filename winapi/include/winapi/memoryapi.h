// Page protection and writes into the process's own memory.
#pragma once

#include "winapi/windef.h"

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_EXECUTE 0x10u
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u

// Sets the protection of every page holding a byte of [address, address + size) and answers the
// first page's previous protection. A range that is not wholly mapped gives
// ERROR_INVALID_ADDRESS, a null old_protect ERROR_NOACCESS, an unknown protection
// ERROR_INVALID_PARAMETER.
WINAPI_EXPORT BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect,
                                         PDWORD old_protect);
// Only the current process (GetCurrentProcess()) can be written, else ERROR_INVALID_HANDLE. As
// on Windows, read-only pages are written too (their protection is put back afterwards); a range
// that is not wholly mapped writes nothing and gives ERROR_PARTIAL_COPY.
WINAPI_EXPORT BOOL WINAPI WriteProcessMemory(HANDLE process, LPVOID base, LPCVOID buffer,
                                             SIZE_T size, SIZE_T* written);
