// The driver's metadata archive and common folder, as the metadata databases reach them.
#pragma once

#include <memory>
#include <string>

#include "core/platform.h"
#include "storage/local_storage_read_only.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

// The driver's common storage folder (ending in "\"); empty without a printer or driver name.
WString DriverCommonFolder(PrinterHandle* printer);

// The read-only layer of the printer's document store over the archive that the configuration
// module's ini file names; empty when it cannot be made. Never throws.
std::shared_ptr<LocalStorage::ReadOnly> OpenMetadataArchive(HMODULE configuration_module,
                                                            ModuleLock* lock,
                                                            PrinterHandle* printer);

}  // namespace faxapi
