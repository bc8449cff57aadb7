#include "wine_printer.h"

namespace faxapi::testing {
namespace {

constexpr wchar_t kDriverName[] = L"faxapi test fax driver";

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

std::wstring Step(const wchar_t* step) {
  return std::wstring(step) + L" failed with " + std::to_wstring(GetLastError());
}

}  // namespace

WinePrinter::WinePrinter(const std::wstring& name, const wchar_t* pdl) : name_(name) {
  std::wstring driver_file = SystemFile(L"wineps.drv");
  DRIVER_INFO_3W driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(kDriverName);
  driver.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
  driver.pDriverPath = driver_file.data();
  driver.pDataFile = driver_file.data();
  driver.pConfigFile = driver_file.data();
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver),
                           APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
      !AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_NEW_FILES)) {
    error_ = Step(L"AddPrinterDriverExW");
    return;
  }
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name_.data();
  info.pPortName = const_cast<LPWSTR>(L"FILE:");
  info.pDriverName = const_cast<LPWSTR>(kDriverName);
  info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) {
    error_ = Step(L"AddPrinterW");
    return;
  }
  if (pdl) {
    const DWORD size = static_cast<DWORD>((wcslen(pdl) + 1) * sizeof(wchar_t));
    const DWORD status =
        SetPrinterDataExW(printer, L"PrinterDriverData", L"common_scope::PDL", REG_SZ,
                          reinterpret_cast<BYTE*>(const_cast<wchar_t*>(pdl)), size);
    if (status != ERROR_SUCCESS) {
      SetLastError(status);
      error_ = Step(L"SetPrinterDataExW");
    }
  }
  ClosePrinter(printer);
}

WinePrinter::~WinePrinter() {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (OpenPrinterW(name_.data(), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
}

std::string WinePrinter::narrow_name() const {
  const int size = WideCharToMultiByte(CP_ACP, 0, name_.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) {
    WideCharToMultiByte(CP_ACP, 0, name_.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

}  // namespace faxapi::testing
