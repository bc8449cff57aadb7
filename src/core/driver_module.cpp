#include "core/driver_module.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/fax_api_error.h"
#include "core/module_ini.h"
#include "core/wide_text.h"
#include "core/winspool_wrapper.h"

namespace faxapi {
namespace {

// A 32-bit build of the library loads the driver's 32-bit configuration module: the part of the
// path before the first "\x64\", "\w32x86\3\", and the part after the last "\3\" behind it. A
// path without such a "\3\" is kept.
WString ConfigModulePathFor(HMODULE own_module, const WString& path) {
  if (ToLowerAscii(ModuleFileName(own_module)).find(WT("32.dll")) == WString::npos) {
    return path;
  }
  const std::size_t x64 = path.find(WT("\\x64\\"));
  if (x64 == WString::npos) return path;
  const std::size_t version = path.rfind(WT("\\3\\"));
  if (version == WString::npos || version < x64 + 4) return path;
  return path.substr(0, x64) + WT("\\w32x86\\3\\") + path.substr(version + 3);
}

}  // namespace

DriverModule* DriverModule::Create(HMODULE own_module, ModuleLock* module_lock,
                                   PrinterHandle* printer) {
  return new (std::nothrow) DriverModule(own_module, module_lock, printer);
}

DriverModule::~DriverModule() {
  if (config_module_) FreeLibrary(config_module_);
}

HMODULE DriverModule::GetOwnModule() { return own_module_; }

HMODULE DriverModule::GetConfigModule() {
  if (!config_module_) Load();
  return config_module_;
}

void DriverModule::Load() {
  const auto free_module = [this] {
    if (config_module_) FreeLibrary(config_module_);
    config_module_ = nullptr;
  };
  try {
    std::unique_ptr<WinSpoolWrapper> spooler(WinSpoolWrapper::Create(printer_, module_lock_));
    if (!spooler) throw FaxAPIError(FaxAPIError::kBadAlloc);
    std::vector<BYTE> bytes;
    if (!spooler->GetPrinterDriver(bytes) || bytes.size() < sizeof(DRIVER_INFO_2W)) {
      throw FaxAPIError(FaxAPIError::kUnknown);
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(bytes.data());
    const WString path = ConfigModulePathFor(
        own_module_, TextInBlock(bytes.data(), bytes.size(), info->pConfigFile).value_or(WT("")));
    config_module_ = LoadLibraryW(path.c_str());  // a module that does not load is no error
  } catch (const FaxAPIError&) {
    free_module();
    throw;
  } catch (const std::bad_alloc&) {
    free_module();
    throw FaxAPIError(FaxAPIError::kBadAlloc);
  } catch (const allocation_error&) {
    free_module();
    throw FaxAPIError(FaxAPIError::kBadAlloc);
  } catch (...) {
    free_module();
    throw FaxAPIError(FaxAPIError::kUnknown);
  }
}

}  // namespace faxapi
