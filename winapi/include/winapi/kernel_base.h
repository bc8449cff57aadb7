// Last error, and the other small kernel calls.
#pragma once

#include "winapi/windef.h"

WINAPI_EXPORT DWORD WINAPI GetLastError();
WINAPI_EXPORT void WINAPI SetLastError(DWORD error);
