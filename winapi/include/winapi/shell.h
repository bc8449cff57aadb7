// Shell folders and path tests.
#pragma once

#include "winapi/windef.h"

#define CSIDL_PERSONAL 0x0005
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_COMMON_DOCUMENTS 0x002e
#define CSIDL_FLAG_CREATE 0x8000

// path: MAX_PATH units. The folder comes without a trailing separator.
WINAPI_EXPORT BOOL WINAPI SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// FILE_ATTRIBUTE_DIRECTORY for a folder, else FALSE.
WINAPI_EXPORT BOOL WINAPI PathIsDirectoryW(LPCWSTR path);

// Whether the file name matches one of the specs, separated by ";" (leading blanks skipped):
// "*" any run, "?" any one unit, without case; "*.*" matches every name.
WINAPI_EXPORT BOOL WINAPI PathMatchSpecW(LPCWSTR file, LPCWSTR spec);
