// The user and the thread's security token.
#pragma once

#include "winapi/windef.h"

#define UNLEN 256

WINAPI_EXPORT BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);
