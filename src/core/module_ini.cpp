#include "core/module_ini.h"

#include "core/registry_access.h"

namespace faxapi {
namespace {

constexpr std::size_t kPathUnits = MAX_PATH;

WString AfterLastBackslash(const WString& path) {
  const std::size_t slash = path.rfind(WT('\\'));
  return slash == WString::npos ? path : path.substr(slash + 1);
}

}  // namespace

WString ModuleFilePath(HMODULE module) {
  try {
    WCHAR buffer[kPathUnits] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, kPathUnits);
    // A path that fills the buffer was cut: it is no path at all.
    if (length == 0 || length >= kPathUnits) return {};
    return WString(buffer, length);
  } catch (...) {
    return {};
  }
}

WString ModuleDirectory(HMODULE module) {
  try {
    const WString path = ModuleFilePath(module);
    const std::size_t slash = path.rfind(WT('\\'));
    return slash == WString::npos ? WString() : path.substr(0, slash + 1);
  } catch (...) {
    return {};
  }
}

WString ModuleFileName(HMODULE module) {
  try {
    return AfterLastBackslash(ModuleFilePath(module));
  } catch (...) {
    return {};
  }
}

WString ModuleStem(HMODULE module) {
  try {
    const WString name = ModuleFileName(module);
    const std::size_t dot = name.rfind(WT('.'));
    return dot == WString::npos ? WString() : name.substr(0, dot);
  } catch (...) {
    return {};
  }
}

WString ModuleIniPath(HMODULE module) {
  if (!module) return {};
  try {
    const WString folder = ModuleDirectory(module);
    if (folder.empty()) return {};
    const WString stem = ModuleStem(module);
    if (stem.size() < 3) return folder + WT("tolvekcl.ini");
    return folder + stem.substr(0, stem.size() - 2) + WT("cl.ini");
  } catch (...) {
    return {};
  }
}

WString ReadModuleIni(HMODULE module, const WCHAR* key, const WCHAR* section) {
  if (!module || !key || !section) return {};
  try {
    const WString ini = ModuleIniPath(module);
    if (ini.empty()) return {};
    WCHAR buffer[kPathUnits] = {};
    if (GetPrivateProfileStringW(section, key, nullptr, buffer, kPathUnits, ini.c_str()) == 0) {
      return {};
    }
    return WString(buffer);
  } catch (...) {
    return {};
  }
}

WString ResolveIniPath(HMODULE module, const WCHAR* key, const WCHAR* section) {
  if (!module || !key) return {};
  try {
    const WString folder = ModuleDirectory(module);
    if (folder.empty()) return {};
    return folder + ReadModuleIni(module, key, section);
  } catch (...) {
    return {};
  }
}

WString GetConfiguredFilePath(HMODULE module, int kind) {
  switch (kind) {
    case kMetadataArchive:
      return ResolveIniPath(module, WT("Archive_FileName"), WT("common_scope"));
    case kPluginRepository:
      return ResolveIniPath(module, WT("Plugin_Repository_Filename"), WT("common_scope"));
    case kMachineImage:
      return ResolveIniPath(module, WT("MachineImage_FileName"), WT("ui_scope"));
    default:
      return {};
  }
}

WString GetPrinterDirectoryName(PrinterHandle* printer, ModuleLock* module_lock) {
  try {
    RegistryAccess printer_data(printer, module_lock, kPrinterDriverDataKey);
    WString name;
    printer_data.GetString(WT("PrinterDirectoryName"), name, kCommonScope);
    return name;
  } catch (...) {
    return {};
  }
}

}  // namespace faxapi
