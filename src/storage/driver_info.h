// The name of the printer driver a component works for: the spooler's, or without a printer the
// "drivername" of ".\DriverInfo.json" in the process's current folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "storage/storage_access.h"

namespace faxapi {

class JsonHelper;

// Files of the local file system through the locked file operations; paths pass unchanged, so
// relative paths are relative to the current folder.
class LocalFolderAccess : public StorageAccessIF {
 public:
  std::vector<WString> ListFiles(const WString& folder) override;
  bool ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) override;
  bool WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) override;
  DateTimeStamp GetFileTime(const WString& name) override;
};

class DriverInfo {
 public:
  // With a printer nothing is read. Without one, null unless ".\DriverInfo.json" can be read and
  // parsed; null too when memory is short. Nothing is owned but what it reads.
  static DriverInfo* Create(ModuleLock* module_lock, HMODULE config_module, PrinterHandle* printer);

  ~DriverInfo();
  DriverInfo(const DriverInfo&) = delete;
  DriverInfo& operator=(const DriverInfo&) = delete;

  // The printer's driver name; without a printer the file's "drivername" when it is a string;
  // else empty.
  WString GetDriverName();

 private:
  DriverInfo(ModuleLock* module_lock, HMODULE config_module, PrinterHandle* printer)
      : module_lock_(module_lock), config_module_(config_module), printer_(printer) {}

  // Kept for the readers that need the module lock and the configuration module.
  [[maybe_unused]] ModuleLock* module_lock_;
  [[maybe_unused]] HMODULE config_module_;
  PrinterHandle* printer_;
  std::shared_ptr<LocalFolderAccess> folder_access_;
  std::shared_ptr<JsonHelper> driver_file_;
};

}  // namespace faxapi
