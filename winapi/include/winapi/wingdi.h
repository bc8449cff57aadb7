// Printing through a device context: the documents a program sends to a printer.
#pragma once

#include "winapi/windef.h"

// The public part of a device mode, laid out as on Windows (220 bytes); a driver's private part
// of dmDriverExtra bytes follows it. Printing here only passes it through. The display
// alternatives of the two unions are left out, except dmNup beside dmDisplayFlags.
#define CCHDEVICENAME 32
#define CCHFORMNAME 32
#define DM_SPECVERSION 0x0401

struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
using PDEVMODEW = DEVMODEW*;
static_assert(sizeof(DEVMODEW) == 220, "the public device mode is 220 bytes");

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
