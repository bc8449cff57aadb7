#include "core/module_ini.h"

#include "core/registry_access.h"

namespace faxapi {
namespace {

constexpr std::size_t kPathUnits = MAX_PATH;

std::u16string AfterLastBackslash(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string ModuleFilePath(HMODULE module) {
  try {
    WCHAR buffer[kPathUnits] = {};
    const DWORD length = GetModuleFileNameW(module, buffer, kPathUnits);
    // A path that fills the buffer was cut: it is no path at all.
    if (length == 0 || length >= kPathUnits) return {};
    return std::u16string(buffer, length);
  } catch (...) {
    return {};
  }
}

std::u16string ModuleDirectory(HMODULE module) {
  try {
    const std::u16string path = ModuleFilePath(module);
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  } catch (...) {
    return {};
  }
}

std::u16string ModuleFileName(HMODULE module) {
  try {
    return AfterLastBackslash(ModuleFilePath(module));
  } catch (...) {
    return {};
  }
}

std::u16string ModuleStem(HMODULE module) {
  try {
    const std::u16string name = ModuleFileName(module);
    const std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(0, dot);
  } catch (...) {
    return {};
  }
}

std::u16string ModuleIniPath(HMODULE module) {
  if (!module) return {};
  try {
    const std::u16string folder = ModuleDirectory(module);
    if (folder.empty()) return {};
    const std::u16string stem = ModuleStem(module);
    if (stem.size() < 3) return folder + u"tolvekcl.ini";
    return folder + stem.substr(0, stem.size() - 2) + u"cl.ini";
  } catch (...) {
    return {};
  }
}

std::u16string ReadModuleIni(HMODULE module, const WCHAR* key, const WCHAR* section) {
  if (!module || !key || !section) return {};
  try {
    const std::u16string ini = ModuleIniPath(module);
    if (ini.empty()) return {};
    WCHAR buffer[kPathUnits] = {};
    if (GetPrivateProfileStringW(section, key, nullptr, buffer, kPathUnits, ini.c_str()) == 0) {
      return {};
    }
    return std::u16string(buffer);
  } catch (...) {
    return {};
  }
}

std::u16string ResolveIniPath(HMODULE module, const WCHAR* key, const WCHAR* section) {
  if (!module || !key) return {};
  try {
    const std::u16string folder = ModuleDirectory(module);
    if (folder.empty()) return {};
    return folder + ReadModuleIni(module, key, section);
  } catch (...) {
    return {};
  }
}

std::u16string GetConfiguredFilePath(HMODULE module, int kind) {
  switch (kind) {
    case kMetadataArchive:
      return ResolveIniPath(module, u"Archive_FileName", u"common_scope");
    case kPluginRepository:
      return ResolveIniPath(module, u"Plugin_Repository_Filename", u"common_scope");
    case kMachineImage:
      return ResolveIniPath(module, u"MachineImage_FileName", u"ui_scope");
    default:
      return {};
  }
}

std::u16string GetPrinterDirectoryName(PrinterHandle* printer, ModuleLock* module_lock) {
  try {
    RegistryAccess printer_data(printer, module_lock, kPrinterDriverDataKey);
    std::u16string name;
    printer_data.GetString(u"PrinterDirectoryName", name, kCommonScope);
    return name;
  } catch (...) {
    return {};
  }
}

}  // namespace faxapi
