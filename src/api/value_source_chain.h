// The value of a settings item that applies to this user and printer anyway.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/module_lock.h"
#include "core/platform.h"

namespace faxapi {

class DataIF;
class JobCodeTranslator;
class MetaDataIF;
class PrinterHandle;
class VeldaStorageIF;
struct MetaDataOptions;

// Asks the sources in turn for the key and answers whether one knew it (value then holds it):
// the per-user settings, then the job-code settings, then the capabilities database's current
// value of the item. The sources are made for the call and destroyed after it. Never raises.
bool ValueSourceChain(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                      MetaDataOptions* options, MetaDataIF* metadata, const WString& key,
                      WString& value);

// The data providers in the order they are asked: the per-user settings, then the job-code
// settings over the user's job-code store, which is made here and handed back in store; the
// caller destroys it after the sources. Empty, with no store, when an argument is missing or a
// source cannot be made. The translator is borrowed.
std::vector<std::shared_ptr<DataIF>> BuildValueSources(
    HMODULE module, ModuleLock* module_lock, PrinterHandle* printer, JobCodeTranslator* translator,
    MetaDataOptions* options, MetaDataIF* metadata, std::unique_ptr<VeldaStorageIF>& store);

}  // namespace faxapi
