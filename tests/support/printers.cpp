#include "printers.h"

#include <stdexcept>

#include "machine.h"

namespace faxapi::testing {
namespace spooler = winapi_internal::spooler;

void InstallPrinter(const spooler::Printer& printer) {
  if (spooler::AddPrinter(printer) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot add printer " + winapi_internal::ToUtf8(printer.name));
  }
}

void AddFaxPrinter(WStringView name, const WCHAR* pdl) {
  if (!spooler::FindDriver(kFaxDriverName)) {
    spooler::Driver driver;
    driver.name = kFaxDriverName;
    driver.config_file = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tolvacfg.dll";
    if (!spooler::AddDriver(driver)) throw std::runtime_error("cannot add the fax driver");
  }
  spooler::Printer printer;
  printer.name = name;
  printer.driver = kFaxDriverName;
  printer.port = u"FILE:";
  InstallPrinter(printer);
  if (pdl) SetPrinterText(name, u"common_scope::PDL", pdl);
}

void SetPrinterBytes(WStringView printer, WStringView name, std::uint32_t type,
                     const std::vector<std::uint8_t>& bytes, WStringView key) {
  spooler::PrinterValue value;
  value.key = key;
  value.name = name;
  value.type = type;
  value.bytes = bytes;
  if (spooler::SetPrinterValue(printer, value) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot set printer data " + winapi_internal::ToUtf8(name));
  }
}

void SetPrinterText(WStringView printer, WStringView name, WStringView text, WStringView key) {
  SetPrinterBytes(printer, name, REG_SZ, spooler::TextBytes(text), key);
}

void SetPrinterDword(WStringView printer, WStringView name, std::uint32_t value, WStringView key) {
  SetPrinterBytes(printer, name, REG_DWORD, spooler::DwordBytes(value), key);
}

std::optional<spooler::PrinterValue> PrinterValue(std::u16string_view printer,
                                                  std::u16string_view name,
                                                  std::u16string_view key) {
  spooler::PrinterValue value;
  if (spooler::GetPrinterValue(printer, key, name, value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace faxapi::testing
