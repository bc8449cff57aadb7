// Last error, critical sections, the tick count, and the other small kernel calls.
#pragma once

#include "winapi/windef.h"

WINAPI_EXPORT DWORD WINAPI GetLastError();
WINAPI_EXPORT void WINAPI SetLastError(DWORD error);

// The id of the calling process.
WINAPI_EXPORT DWORD WINAPI GetCurrentProcessId();
// The id of the calling thread, unique among the machine's running threads.
WINAPI_EXPORT DWORD WINAPI GetCurrentThreadId();

// Memory that a call allocated for its caller (GetSecurityInfo's descriptor); null does nothing.
using HLOCAL = void*;
WINAPI_EXPORT HLOCAL WINAPI LocalFree(HLOCAL memory);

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

// Code pages: CP_ACP is the machine's code page (machine.json "code_page").
#define CP_ACP 0u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

// The machine's code page, the one that CP_ACP names.
WINAPI_EXPORT UINT WINAPI GetACP();

// A source length of -1 means NUL-terminated, the NUL included. A destination size of 0 asks
// for the size needed. Into UTF-8 (CP_UTF8, or CP_ACP on a UTF-8 machine) the only flag is
// WC_ERR_INVALID_CHARS, and neither a default character nor the report of its use may be given.
WINAPI_EXPORT int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source,
                                             int source_length, LPWSTR destination,
                                             int destination_size);
WINAPI_EXPORT int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source,
                                             int source_length, LPSTR destination,
                                             int destination_size, LPCSTR default_char,
                                             LPBOOL used_default_char);

// Locale information of the user (machine.json "decimal_separator", "ui_language").
#define LOCALE_USER_DEFAULT 0x0400u
#define LOCALE_SYSTEM_DEFAULT 0x0800u
#define LOCALE_NOUSEROVERRIDE 0x80000000u
#define LOCALE_SDECIMAL 0x0000000Eu
WINAPI_EXPORT int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
WINAPI_EXPORT LANGID WINAPI GetUserDefaultUILanguage();

// Appends the text and a line feed, in UTF-8, to debug_output.log in the machine folder.
WINAPI_EXPORT void WINAPI OutputDebugStringW(LPCWSTR text);

// Processor faults as structured exceptions.
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_MAXIMUM_PARAMETERS 15

struct EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;
struct CONTEXT;
using PCONTEXT = CONTEXT*;
struct EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

// The C runtime's per-thread translator of structured exceptions: a processor fault on a thread
// with a translator calls it (it must throw); threads without one keep the default behaviour.
// Answers the thread's previous translator.
using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);
WINAPI_EXPORT _se_translator_function _set_se_translator(_se_translator_function translator);
