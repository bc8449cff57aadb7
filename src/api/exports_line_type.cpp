// Printer queries without a session: the line types offered and whether typed-in addresses are
// disabled.
#include <faxapi.h>

#include <map>
#include <memory>
#include <string>

#include "api/dll_main.h"
#include "api/printer_settings.h"
#include "api/return_codes.h"
#include "core/fax_api_error.h"
#include "core/printer_handle.h"
#include "core/wide_text.h"

namespace {

std::unique_ptr<faxapi::PrinterHandle> OpenPrinter(const char* printer_name) {
  const faxapi::WString name = faxapi::AnsiToWide(printer_name);
  return std::unique_ptr<faxapi::PrinterHandle>(faxapi::PrinterHandle::Create(name.c_str()));
}

}  // namespace

extern "C" {

int32_t IfxGetLineType(const char* printer_name, int32_t* mask) {
  constexpr int32_t kNotAvailable = 2;
  // G3, and the machine's own fax, mail and IP-fax address books: every printer offers them.
  constexpr int32_t kAlwaysOffered = 0x0001 | 0x0800 | 0x1000 | 0x2000;
  try {
    if (!mask || !IfxCheckPrinterDriver(printer_name)) return kNotAvailable;
    const auto printer = OpenPrinter(printer_name);
    if (!printer) return kNotAvailable;
    // Added to the caller's value, never cleared.
    *mask |= kAlwaysOffered;
    std::map<faxapi::WString, faxapi::WString> items;
    for (const WCHAR* key : faxapi::kLineTypeItems) items.emplace(key, WT(""));
    faxapi::ReadPrinterSettings(faxapi::LibraryModule(), faxapi::LibraryModuleLock(), printer.get(),
                                items);
    *mask |= faxapi::EnabledLineTypeBits(items);
    return 0;
  } catch (const faxapi::FaxAPIError& error) {
    return faxapi::ToReturnCode(error.what(), faxapi::ApiNumber::kGetLineType);
  } catch (...) {
    return kNotAvailable;
  }
}

int32_t IfxCheckDirectAddress(const char* printer_name) {
  try {
    if (!IfxCheckPrinterDriver(printer_name)) return 0;
    const auto printer = OpenPrinter(printer_name);
    if (!printer) return 0;
    faxapi::WString value;
    faxapi::ReadPrinterSetting(faxapi::LibraryModule(), faxapi::LibraryModuleLock(), printer.get(),
                               WT("disabledirectaddress"), value);
    return value == WT("on") ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
