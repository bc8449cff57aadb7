// PLACEHOLDER until the driver-settings accessor lands: its interface only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/module_lock.h"

namespace faxapi {

class DriverModule;
class PrinterHandle;

class DriverSettings {
 public:
  static DriverSettings* Create(std::shared_ptr<DriverModule>, ModuleLock*, PrinterHandle*) {
    return nullptr;
  }
  virtual ~DriverSettings() = default;
  virtual bool SetValue(const std::u16string& key, const std::u16string& value,
                        std::int32_t source_mode) = 0;
  virtual bool Export(std::string& text) = 0;
  virtual bool ShowUI(bool& confirmed) = 0;
  virtual bool ResetAll() = 0;
  virtual bool LoadDeviceSettings() = 0;
  virtual bool GetValue(const std::u16string& key, std::u16string& value) = 0;
  virtual bool GetLanguage(std::u16string& language) = 0;
  virtual bool Exists(const std::u16string& key) = 0;

 protected:
  DriverSettings() = default;
};

}  // namespace faxapi
