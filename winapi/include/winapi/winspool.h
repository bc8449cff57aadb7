// The print spooler: printers, their information and driver information, printer data and the
// transceive channel of ports.
#pragma once

#include "winapi/windef.h"

// Defined with the rest of GDI printing; the spooler only hands out pointers to it.
struct DEVMODEW;
using LPDEVMODEW = DEVMODEW*;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

#define PRINTER_ACCESS_ADMINISTER 0x00000004u
#define PRINTER_ACCESS_USE 0x00000008u

#define PRINTER_ATTRIBUTE_SHARED 0x00000008u
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010u
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040u

// Level 2 printer information, 136 bytes; the strings and the device mode follow it in the
// caller's buffer.
struct PRINTER_INFO_2W {
  LPWSTR pServerName;  // null for a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;  // null when not shared
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;  // null when the printer has none
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};
using LPPRINTER_INFO_2W = PRINTER_INFO_2W*;

// Level 5 printer information, 32 bytes.
struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};
using LPPRINTER_INFO_5W = PRINTER_INFO_5W*;

// Level 2 driver information, 48 bytes.
struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};
using LPDRIVER_INFO_2W = DRIVER_INFO_2W*;

// Opens a printer by its name, by "\\server\share" for a connection, or the transceive channel of
// a port by ",XcvPort NAME" (optionally after "\\SERVER\"). The defaults are not needed.
WINAPI_EXPORT BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter,
                                       LPPRINTER_DEFAULTSW pDefault);
WINAPI_EXPORT BOOL WINAPI ClosePrinter(HANDLE hPrinter);

// Levels 2 and 5. A buffer smaller than *pcbNeeded fails with ERROR_INSUFFICIENT_BUFFER.
WINAPI_EXPORT BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                                      LPDWORD pcbNeeded);
// Level 2. A null environment means the calling process's, "Windows x64".
WINAPI_EXPORT BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level,
                                            LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded);

// Printer data. These return the error code: ERROR_MORE_DATA with *pcbNeeded set when nSize is
// too small, ERROR_FILE_NOT_FOUND for a missing value. The keyless calls address the key
// "PrinterDriverData".
WINAPI_EXPORT DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType,
                                           LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded);
WINAPI_EXPORT DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName,
                                             LPDWORD pType, LPBYTE pData, DWORD nSize,
                                             LPDWORD pcbNeeded);
WINAPI_EXPORT DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type,
                                           LPBYTE pData, DWORD cbData);
WINAPI_EXPORT DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName,
                                             DWORD Type, LPBYTE pData, DWORD cbData);
WINAPI_EXPORT DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName,
                                                LPCWSTR pValueName);

// A command to the port of a handle opened with ",XcvPort NAME". The reply is the port's stored
// reply to the command: TRUE with *pdwStatus ERROR_SUCCESS when it was copied; FALSE with
// ERROR_INSUFFICIENT_BUFFER (and *pcbOutputNeeded) when it does not fit, and FALSE with
// ERROR_NOT_SUPPORTED when the port has no reply to the command. The input is not read.
WINAPI_EXPORT BOOL WINAPI XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE pInputData,
                                   DWORD cbInputData, PBYTE pOutputData, DWORD cbOutputData,
                                   PDWORD pcbOutputNeeded, PDWORD pdwStatus);
