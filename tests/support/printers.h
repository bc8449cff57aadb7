// Printers for tests: fax printers of a plain driver and their printer data, on either platform;
// over the stand-in also the spooler's own records, as faxapi-machine writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#ifndef _WIN32
#include "spooler_store.h"
#endif

namespace faxapi::testing {

inline constexpr WCHAR kFaxDriverName[] = WT("Tolva Fax");
inline constexpr WCHAR kDefaultPrinterDataKey[] = WT("PrinterDriverData");

// Adds a printer on the fax driver (installing the driver when it is missing) whose
// "common_scope::PDL" is pdl; no such value when pdl is null.
void AddFaxPrinter(WStringView name, const WCHAR* pdl = WT("TELDOC"));

// Printer data of an existing printer; the key is "PrinterDriverData" unless given. These throw
// when the value cannot be written.
void SetPrinterText(WStringView printer, WStringView name, WStringView text,
                    WStringView key = kDefaultPrinterDataKey);
void SetPrinterDword(WStringView printer, WStringView name, std::uint32_t value,
                     WStringView key = kDefaultPrinterDataKey);
void SetPrinterBytes(WStringView printer, WStringView name, std::uint32_t type,
                     const std::vector<std::uint8_t>& bytes,
                     WStringView key = kDefaultPrinterDataKey);

#ifndef _WIN32
// Adds a printer as given; throws when it cannot.
void InstallPrinter(const winapi_internal::spooler::Printer& printer);
// The stored value, or nothing.
std::optional<winapi_internal::spooler::PrinterValue> PrinterValue(
    std::u16string_view printer, std::u16string_view name,
    std::u16string_view key = winapi_internal::spooler::kDefaultKey);
#endif

}  // namespace faxapi::testing
