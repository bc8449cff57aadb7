// The user and the thread's security token.
#pragma once

#include "winapi/security.h"
#include "winapi/windef.h"

#define UNLEN 256

#define TOKEN_ASSIGN_PRIMARY 0x0001u
#define TOKEN_DUPLICATE 0x0002u
#define TOKEN_IMPERSONATE 0x0004u
#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_DEFAULT 0x0080u
#define TOKEN_ALL_ACCESS 0x000F01FFu

enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation = 2 };
using PTOKEN_TYPE = TOKEN_TYPE*;

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenType = 8 };

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
// The token's user; its SID follows the record in the same buffer.
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
using PTOKEN_USER = TOKEN_USER*;

// The name of the user the calling thread runs as: the impersonated user while it impersonates.
WINAPI_EXPORT BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size);

// A pseudo handle that stands for the calling thread.
WINAPI_EXPORT HANDLE WINAPI GetCurrentThread();

// A pseudo handle that stands for the calling process.
WINAPI_EXPORT HANDLE WINAPI GetCurrentProcess();
// The process's primary token, which runs as the machine's user; only the calling process's
// pseudo handle names a process.
WINAPI_EXPORT BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token);

// ERROR_NO_TOKEN when the thread has no token of its own.
WINAPI_EXPORT BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desired_access, BOOL open_as_self,
                                          PHANDLE token);
// TokenType and TokenUser, with TOKEN_QUERY.
WINAPI_EXPORT BOOL WINAPI GetTokenInformation(HANDLE token,
                                              TOKEN_INFORMATION_CLASS information_class,
                                              LPVOID information, DWORD length,
                                              PDWORD return_length);
// The token's handle needs TOKEN_QUERY and, for a primary token, TOKEN_DUPLICATE, for an
// impersonation token TOKEN_IMPERSONATE; else ERROR_ACCESS_DENIED.
WINAPI_EXPORT BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token);
// thread: null for the calling thread; token: null ends the impersonation, else a handle with
// TOKEN_IMPERSONATE (ERROR_ACCESS_DENIED without).
WINAPI_EXPORT BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token);
WINAPI_EXPORT BOOL WINAPI RevertToSelf();
