// Settings items of a printer read without a session, through an accessor made for the query.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/module_lock.h"
#include "core/platform.h"

namespace faxapi {

class DriverSettings;
class PrinterHandle;

// Imports the stored device settings, then reads the item. False, doing nothing, for an empty
// key or no settings.
bool ReadDeviceSetting(DriverSettings* settings, const WString& key, WString& value);

// ReadDeviceSetting through a temporary accessor of the printer. False, making nothing, when the
// module, the lock or the printer is missing or the key is empty. FaxAPIError 11 when memory is
// short; a FaxAPIError passes; any other failure, an accessor that cannot be made included, is
// FaxAPIError 19.
bool ReadPrinterSetting(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                        const WString& key, WString& value);

// ReadDeviceSetting for every key of the map in key order, writing each value into the map;
// whether at least one read succeeded. Errors as ReadPrinterSetting; an empty map makes nothing.
bool ReadPrinterSettings(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                         std::map<WString, WString>& values);

// The settings items that decide which line types a printer offers.
extern const WCHAR* const kLineTypeItems[10];

// The mask bits of the line types that the items enable, beyond the four that every printer
// offers (an item missing from the map counts as empty).
std::int32_t EnabledLineTypeBits(const std::map<WString, WString>& items);

}  // namespace faxapi
