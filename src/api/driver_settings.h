// The session's door to the printer driver's settings items (interface; the accessor itself comes
// with its own change, until then Create answers null).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "api/module_lock.h"

namespace faxapi {

class DriverModule;
class PrinterHandle;

class DriverSettings {
 public:
  static constexpr int kGivenValue = 0;
  static constexpr int kValueFromSources = 1;

  static DriverSettings* Create(std::shared_ptr<DriverModule>, ModuleLock*, PrinterHandle*) {
    return nullptr;
  }
  virtual ~DriverSettings() = default;
  virtual bool SetValue(const std::u16string& key, const std::u16string& value, int source) = 0;
  virtual bool Export(std::string& text) = 0;
  virtual bool ShowUI(bool& confirmed) = 0;
  virtual bool ResetAll() = 0;
  virtual bool LoadDeviceSettings() = 0;
  virtual bool GetValue(const std::u16string& key, std::u16string& value) = 0;
  virtual bool GetLanguage(std::u16string& language) = 0;
  virtual bool Exists(const std::u16string& key) = 0;

 protected:
  DriverSettings(std::shared_ptr<DriverModule>, ModuleLock*, PrinterHandle*) {}
};

}  // namespace faxapi
