// The registry: the current user's and the machine's hives, kept as files of the machine.
#pragma once

#include "winapi/windef.h"

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

// The hive of the user the calling thread runs as.
WINAPI_EXPORT LONG WINAPI RegOpenCurrentUser(REGSAM access, PHKEY result);
WINAPI_EXPORT LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access,
                                        PHKEY result);
WINAPI_EXPORT LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved,
                                          LPWSTR class_name, DWORD options, REGSAM access,
                                          LPSECURITY_ATTRIBUTES security, PHKEY result,
                                          LPDWORD disposition);
WINAPI_EXPORT LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved,
                                           LPDWORD type, LPBYTE data, LPDWORD size);
WINAPI_EXPORT LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                                         const BYTE* data, DWORD size);
WINAPI_EXPORT LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR value_name);
WINAPI_EXPORT LONG WINAPI RegCloseKey(HKEY key);
