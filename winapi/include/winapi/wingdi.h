// Printing through a device context: the documents a program sends to a printer.
#pragma once

#include "winapi/windef.h"

// The device mode; printing here only passes it through.
struct DEVMODEW;

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
using LPDOCINFOW = DOCINFOW*;

#define PASSTHROUGH 19
#define SP_ERROR (-1)

// A device context for the printer named device (driver and port are not needed); null with
// ERROR_INVALID_PRINTER_NAME when there is no such printer.
WINAPI_EXPORT HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port,
                                   const DEVMODEW* device_mode);
// Starts a document: the job's identifier (> 0), or SP_ERROR.
WINAPI_EXPORT int WINAPI StartDocW(HDC dc, const DOCINFOW* info);
// Sends escape data to the printer; only PASSTHROUGH is supported (other escapes answer 0).
WINAPI_EXPORT int WINAPI ExtEscape(HDC dc, int escape, int input_size, LPCSTR input,
                                   int output_size, LPSTR output);
WINAPI_EXPORT int WINAPI EndDoc(HDC dc);
WINAPI_EXPORT int WINAPI AbortDoc(HDC dc);
// Deletes the device context; a document still open is aborted.
WINAPI_EXPORT BOOL WINAPI DeleteDC(HDC dc);
