// Files, folders, directory listings and file times.
#pragma once

#include "winapi/windef.h"

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define FILE_WRITE_ATTRIBUTES 0x00000100u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define IO_REPARSE_TAG_SYMLINK 0xA000000Cu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // the reparse tag of a reparse point
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using PWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

WINAPI_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                                        LPSECURITY_ATTRIBUTES security_attributes,
                                        DWORD creation_disposition, DWORD flags_and_attributes,
                                        HANDLE template_file);
WINAPI_EXPORT BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read,
                                   LPDWORD bytes_read, LPOVERLAPPED overlapped);
WINAPI_EXPORT BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write,
                                    LPDWORD bytes_written, LPOVERLAPPED overlapped);
WINAPI_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
WINAPI_EXPORT DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high,
                                          DWORD move_method);
WINAPI_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR file_name);
WINAPI_EXPORT BOOL WINAPI CopyFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name,
                                    BOOL fail_if_exists);
// Renames within the machine's drives at once: the new name holds the whole old file or, when the
// call fails, what it held before. A read-only file or a folder is not replaced.
WINAPI_EXPORT BOOL WINAPI MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name,
                                      DWORD flags);
WINAPI_EXPORT BOOL WINAPI CreateDirectoryW(LPCWSTR path_name,
                                           LPSECURITY_ATTRIBUTES security_attributes);

// Wildcards "*" and "?" in the last component; entries come sorted by upper-cased name.
WINAPI_EXPORT HANDLE WINAPI FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data);
WINAPI_EXPORT BOOL WINAPI FindNextFileW(HANDLE find_file, LPWIN32_FIND_DATAW find_data);
WINAPI_EXPORT BOOL WINAPI FindClose(HANDLE find_file);

WINAPI_EXPORT BOOL WINAPI SetFileTime(HANDLE file, const FILETIME* creation_time,
                                      const FILETIME* last_access_time,
                                      const FILETIME* last_write_time);
WINAPI_EXPORT BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation_time,
                                      LPFILETIME last_access_time, LPFILETIME last_write_time);
WINAPI_EXPORT BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
WINAPI_EXPORT BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
