// Private profile (ini) files.
#pragma once

#include "winapi/windef.h"

// Reads key in section of file (a name without a folder lies in C:\Windows). Section and key names
// match without case; a null section lists the section names and a null key the section's keys,
// each terminated, the list closed by one more NUL. Answers the units copied without the final NUL.
WINAPI_EXPORT DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key,
                                                    LPCWSTR default_value, LPWSTR buffer,
                                                    DWORD size, LPCWSTR file_name);
