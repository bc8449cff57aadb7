// Fax printers on Windows' spooler: a driver over the system's PostScript driver files (its
// configuration module is no fax driver's), on the file port.
#include "support/printers.h"

#include <winspool.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_processes.h"
#include "support/windows/machine_state.h"

namespace faxapi::testing {
namespace {

// Reads the thread's last error itself, so it has to be called right after the failed call, before
// another API call can replace the code.
std::string Failure(const char* step) {
  return std::string(step) + " failed with " + std::to_string(GetLastError());
}

// Registers one system file as driver, data file and configuration module alike. AddFaxPrinter
// calls this for each printer it adds, so the driver may be registered already.
void AddFaxDriver() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  std::wstring file = std::wstring(folder) + L"\\wineps.drv";
  DRIVER_INFO_3W driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(kFaxDriverName);
  driver.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
  driver.pDriverPath = file.data();
  driver.pDataFile = file.data();
  driver.pConfigFile = file.data();
  // The second attempt, without APD_COPY_FROM_DIRECTORY, is made only when the first fails. The
  // exception needs both to fail and reports the error of the second.
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                           APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
      !AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) {
    throw std::runtime_error(Failure("AddPrinterDriverExW"));
  }
}

std::vector<WString>& TestPrinters() {
  static std::vector<WString> printers;
  return printers;
}

}  // namespace

void RememberTestPrinter(WStringView name) {
  // A name is kept once however often it is marked, so the cleanup handles it once.
  if (std::find(TestPrinters().begin(), TestPrinters().end(), name) == TestPrinters().end()) {
    TestPrinters().emplace_back(name);
  }
}

void DeleteTestPrinters() {
  for (WString& name : TestPrinters()) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A printer that can't be opened, for example because the test deleted it itself, is skipped
    // without an error. DeletePrinter leaves the handle open, so it still needs ClosePrinter.
    if (OpenPrinterW(name.data(), &printer, &access)) {
      DeletePrinter(printer);
      ClosePrinter(printer);
    }
  }
  TestPrinters().clear();
}

void AddFaxPrinter(WStringView name, const WCHAR* pdl) {
  if (IsChildProcess()) return;  // the parent's, in place already
  AddFaxDriver();
  // The view may lack a terminator and PRINTER_INFO_2W takes a writable pointer, hence the copy,
  // which must outlive AddPrinterW.
  WString printer_name(name);
  PRINTER_INFO_2W info = {};
  info.pPrinterName = printer_name.data();
  info.pPortName = const_cast<LPWSTR>(L"FILE:");
  info.pDriverName = const_cast<LPWSTR>(kFaxDriverName);
  info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) throw std::runtime_error(Failure("AddPrinterW"));
  ClosePrinter(printer);
  // Marked before the PDL is written: if SetPrinterText throws, the printer is still deleted at
  // the end of the test.
  RememberTestPrinter(name);
  if (pdl) SetPrinterText(name, L"common_scope::PDL", pdl);
}

void SetPrinterBytes(WStringView printer, WStringView name, std::uint32_t type,
                     const std::vector<std::uint8_t>& bytes, WStringView key) {
  if (IsChildProcess()) return;  // the parent's, in place already
  WString printer_name(printer);
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(printer_name.data(), &handle, &access)) {
    throw std::runtime_error(Failure("OpenPrinterW"));
  }
  // SetPrinterDataExW returns its error code instead of leaving it in GetLastError, so the message
  // below uses status rather than Failure. The handle is closed before the check so that the
  // exception doesn't leak it.
  const DWORD status =
      SetPrinterDataExW(handle, WString(key).c_str(), WString(name).c_str(), type,
                        const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  ClosePrinter(handle);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("SetPrinterDataExW failed with " + std::to_string(status));
  }
}

void SetPrinterText(WStringView printer, WStringView name, WStringView text, WStringView key) {
  const auto* units = reinterpret_cast<const std::uint8_t*>(text.data());
  // The size counts bytes, not characters: "AB" gives 41 00 42 00, and the terminator brings it to
  // 6 bytes. Empty text is stored as the terminator alone.
  std::vector<std::uint8_t> bytes(units, units + text.size() * sizeof(WCHAR));
  bytes.resize(bytes.size() + sizeof(WCHAR));  // the terminator
  SetPrinterBytes(printer, name, REG_SZ, bytes, key);
}

void SetPrinterDword(WStringView printer, WStringView name, std::uint32_t value, WStringView key) {
  std::vector<std::uint8_t> bytes(4);
  // Lowest byte first, as REG_DWORD is stored: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  SetPrinterBytes(printer, name, REG_DWORD, bytes, key);
}

}  // namespace faxapi::testing
