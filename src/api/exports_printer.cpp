// Whether a printer is driven by this fax driver.
#include <faxapi.h>

#include <memory>
#include <string>

#include "api/dll_main.h"
#include "core/errors.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "core/wide_text.h"

extern "C" {

// 1 when the printer's "PDL" in "common_scope" is exactly "TELDOC".
int32_t IfxCheckPrinterDriver(const char* printer_name) {
  try {
    if (!printer_name) return 0;
    const faxapi::WString name = faxapi::AnsiToWide(printer_name);
    const std::unique_ptr<faxapi::PrinterHandle> printer(
        faxapi::PrinterHandle::Create(name.c_str()));
    if (!printer) return 0;
    const std::unique_ptr<faxapi::RegistryAccess> registry(
        faxapi::NewOrThrow<faxapi::RegistryAccess>("Bad Allocation : RegistryAccess.",
                                                   printer.get(), faxapi::LibraryModuleLock(),
                                                   faxapi::kPrinterDriverDataKey));
    faxapi::WString pdl;
    registry->GetString(WT("PDL"), pdl, faxapi::kCommonScope);
    return pdl == WT("TELDOC") ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t IfxCheckMailNotification(const char* printer_name) {
  return IfxCheckPrinterDriver(printer_name) != 0 ? 1 : 0;
}

}  // extern "C"
