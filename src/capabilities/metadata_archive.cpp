#include "capabilities/metadata_archive.h"

#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "storage/storage_folders.h"

namespace faxapi {

namespace {

WString DriverName(PrinterHandle* printer) {
  const WCHAR* name = printer ? printer->GetDriverName() : nullptr;
  return name ? name : WT("");
}

}  // namespace

WString DriverCommonFolder(PrinterHandle* printer) {
  const WString driver = DriverName(printer);
  if (driver.empty()) return {};
  return MakeStorageFolderPath(driver, WT("_common"), true);
}

std::shared_ptr<LocalStorage::ReadOnly> OpenMetadataArchive(HMODULE configuration_module,
                                                            ModuleLock* lock,
                                                            PrinterHandle* printer) {
  try {
    const WString driver = DriverName(printer);
    if (driver.empty()) return nullptr;
    const StorageParams params(configuration_module, printer);
    const std::shared_ptr<LocalStorage> store =
        LocalStorage::Create(driver, GetPrinterDirectoryName(printer, lock),
                             GetConfiguredFilePath(configuration_module, kMetadataArchive),
                             params.GetExtensionNames(), WT("cfz"));
    if (!store || !store->GetReadOnly()) return nullptr;
    // The layer keeps its store alive.
    return std::shared_ptr<LocalStorage::ReadOnly>(store, store->GetReadOnly());
  } catch (...) {
    return nullptr;
  }
}

}  // namespace faxapi
