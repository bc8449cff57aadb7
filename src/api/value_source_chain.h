// The value of a settings item that applies to this user and printer anyway.
#pragma once

#include <windows.h>

#include <string>

#include "api/module_lock.h"

namespace faxapi {

class MetaDataIF;
class PrinterHandle;
struct MetaDataOptions;

// Asks the sources in turn for the key and answers whether one knew it (value then holds it).
// Never raises. The per-user and job-code sources come first once they exist; the last source is
// the capabilities database's current value of the item.
bool ValueSourceChain(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                      MetaDataOptions* options, MetaDataIF* metadata, const std::u16string& key,
                      std::u16string& value);

}  // namespace faxapi
