// Printers on the stand-in spooler for tests: the same state operations as faxapi-machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spooler_store.h"

namespace faxapi::testing {

inline constexpr char16_t kFaxDriverName[] = u"Tolva Fax";

// Adds a printer on the fax driver (installing the driver when it is missing) whose
// "common_scope::PDL" is pdl; no such value when pdl is null.
void AddFaxPrinter(std::u16string_view name, const char16_t* pdl = u"TELDOC");
// Adds a printer as given; throws when it cannot.
void InstallPrinter(const winapi_internal::spooler::Printer& printer);

// Printer data of an existing printer; the key is "PrinterDriverData" unless given. These throw
// when the value cannot be written.
void SetPrinterText(std::u16string_view printer, std::u16string_view name, std::u16string_view text,
                    std::u16string_view key = winapi_internal::spooler::kDefaultKey);
void SetPrinterDword(std::u16string_view printer, std::u16string_view name, std::uint32_t value,
                     std::u16string_view key = winapi_internal::spooler::kDefaultKey);
void SetPrinterBytes(std::u16string_view printer, std::u16string_view name, std::uint32_t type,
                     const std::vector<std::uint8_t>& bytes,
                     std::u16string_view key = winapi_internal::spooler::kDefaultKey);
// The stored value, or nothing.
std::optional<winapi_internal::spooler::PrinterValue> PrinterValue(
    std::u16string_view printer, std::u16string_view name,
    std::u16string_view key = winapi_internal::spooler::kDefaultKey);

}  // namespace faxapi::testing
