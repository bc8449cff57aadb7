#include "capabilities/metadata_archive.h"

#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "storage/storage_folders.h"

namespace faxapi {

namespace {

std::u16string DriverName(PrinterHandle* printer) {
  const char16_t* name = printer ? printer->GetDriverName() : nullptr;
  return name ? name : u"";
}

}  // namespace

std::u16string DriverCommonFolder(PrinterHandle* printer) {
  const std::u16string driver = DriverName(printer);
  if (driver.empty()) return {};
  return MakeStorageFolderPath(driver, u"_common", true);
}

std::shared_ptr<LocalStorage::ReadOnly> OpenMetadataArchive(HMODULE configuration_module,
                                                            ModuleLock* lock,
                                                            PrinterHandle* printer) {
  try {
    const std::u16string driver = DriverName(printer);
    if (driver.empty()) return nullptr;
    const StorageParams params(configuration_module, printer);
    const std::shared_ptr<LocalStorage> store =
        LocalStorage::Create(driver, GetPrinterDirectoryName(printer, lock),
                             GetConfiguredFilePath(configuration_module, kMetadataArchive),
                             params.GetExtensionNames(), u"cfz");
    if (!store || !store->GetReadOnly()) return nullptr;
    // The layer keeps its store alive.
    return std::shared_ptr<LocalStorage::ReadOnly>(store, store->GetReadOnly());
  } catch (...) {
    return nullptr;
  }
}

}  // namespace faxapi
