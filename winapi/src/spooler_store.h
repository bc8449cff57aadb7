// The spooler's state in the machine folder: printers with their printer data, drivers and ports.
//
// spooler/printers/<name>.json  one printer and its data (file name: the upper-cased name, with
//                               every byte outside A-Z 0-9 . _ - written as %XX)
// spooler/drivers.json          the drivers, by name
// spooler/ports.json            the ports, by name, with their replies to XcvDataW commands
//
// Names of printers, drivers, ports, keys and values compare without case and keep the case they
// were given. Bytes are stored as hexadecimal text. Every change is an atomic read-modify-write
// of one file under its lock, so concurrent writers of different values lose none.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winapi_internal::spooler {

using Bytes = std::vector<std::uint8_t>;

inline constexpr char16_t kDefaultKey[] = u"PrinterDriverData";
inline constexpr char16_t kDefaultEnvironment[] = u"Windows x64";

struct Printer {
  std::u16string name;    // pPrinterName
  std::u16string server;  // pServerName ("\\host"); empty for a local printer
  std::u16string share;   // pShareName; empty when not shared
  std::u16string port;
  std::u16string driver;
  std::uint32_t attributes = PRINTER_ATTRIBUTE_LOCAL;
  Bytes device_mode;  // empty: none
};

struct Driver {
  std::u16string name;
  std::u16string environment = kDefaultEnvironment;
  std::uint32_t version = 3;
  std::u16string driver_path;
  std::u16string data_file;
  std::u16string config_file;
};

struct Port {
  std::u16string name;
  std::map<std::u16string, Bytes> replies;  // XcvDataW command -> reply
};

struct PrinterValue {
  std::u16string key;
  std::u16string name;
  std::uint32_t type = REG_NONE;
  Bytes bytes;
};

// Printers. AddPrinter fails with ERROR_PRINTER_ALREADY_EXISTS for a name in use and with
// ERROR_INVALID_PRINTER_NAME for an empty one.
DWORD AddPrinter(const Printer& printer);
// By its name, or by "server\share" for a printer with both.
std::optional<Printer> FindPrinter(std::u16string_view name);
std::vector<Printer> ListPrinters();  // sorted by upper-cased name

// Drivers and ports are added or replaced.
bool AddDriver(const Driver& driver);
std::optional<Driver> FindDriver(std::u16string_view name);
std::vector<Driver> ListDrivers();
bool AddPort(const Port& port);
std::optional<Port> FindPort(std::u16string_view name);
std::vector<Port> ListPorts();

// Printer data of the printer with exactly this (spooler) name. These answer ERROR_SUCCESS,
// ERROR_INVALID_PRINTER_NAME when the printer is gone, ERROR_FILE_NOT_FOUND for a missing value,
// or ERROR_WRITE_FAULT when the state could not be written.
DWORD SetPrinterValue(std::u16string_view printer, const PrinterValue& value);
DWORD GetPrinterValue(std::u16string_view printer, std::u16string_view key,
                      std::u16string_view name, PrinterValue& value);
// The same, shared: the value stays the same object while the printer's data is unchanged.
DWORD GetPrinterValue(std::u16string_view printer, std::u16string_view key,
                      std::u16string_view name, std::shared_ptr<const PrinterValue>& value);
DWORD DeletePrinterValue(std::u16string_view printer, std::u16string_view key,
                         std::u16string_view name);
// Every value, by key then name as stored.
std::vector<PrinterValue> ListPrinterValues(std::u16string_view printer);

// Text as printer data: UTF-16 little-endian with its terminating NUL.
Bytes TextBytes(std::u16string_view text);
Bytes DwordBytes(std::uint32_t value);

}  // namespace winapi_internal::spooler
