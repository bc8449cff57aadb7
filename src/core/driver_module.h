// The driver's configuration module, named by the printer's driver information.
#pragma once

#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"

namespace faxapi {

// Holds the library's own module and, from its first use, the driver's configuration module,
// which every component receives as its module handle: the ini file and the driver's other files
// lie beside it.
class DriverModule {
 public:
  // Null only when memory is short. The lock and the printer are borrowed.
  static DriverModule* Create(HMODULE own_module, ModuleLock* module_lock, PrinterHandle* printer);

  DriverModule(HMODULE own_module, ModuleLock* module_lock, PrinterHandle* printer)
      : own_module_(own_module), module_lock_(module_lock), printer_(printer) {}
  // Frees the configuration module when it was loaded.
  virtual ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  virtual HMODULE GetOwnModule();
  // Loads the configuration module on first use; null when it could not be loaded. Throws
  // FaxAPIError 11 when memory is short and 19 when the driver information cannot be read.
  virtual HMODULE GetConfigModule();

 private:
  void Load();

  HMODULE own_module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  HMODULE config_module_ = nullptr;
};

}  // namespace faxapi
