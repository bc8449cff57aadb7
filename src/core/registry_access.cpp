#include "core/registry_access.h"

#include <cstring>

namespace faxapi {

WString ScopedValueName(WStringView scope, WStringView name) {
  if (scope.empty()) return WString(name);
  WString scoped;
  scoped.reserve(scope.size() + 2 + name.size());
  scoped.append(scope).append(WT("::")).append(name);
  return scoped;
}

RegistryAccess::RegistryAccess(PrinterHandle* printer, ModuleLock* module_lock, WString key)
    : printer_(printer), module_lock_(module_lock), key_(std::move(key)) {}

RegistryAccess::~RegistryAccess() = default;

WinSpoolWrapper* RegistryAccess::Spooler() {
  if (!spooler_ && printer_) spooler_.reset(WinSpoolWrapper::Create(printer_, module_lock_));
  return spooler_.get();
}

bool RegistryAccess::Write(const WString& name, DWORD type, const void* data, std::uint32_t size,
                           const WString& scope) {
  WinSpoolWrapper* spooler = Spooler();
  if (!spooler) return false;
  const WString scoped = ScopedValueName(scope, name);
  const auto* bytes = static_cast<const BYTE*>(data);
  return IsDefaultKey() ? spooler->SetPrinterData(scoped, type, bytes, size)
                        : spooler->SetPrinterDataEx(key_, scoped, type, bytes, size);
}

bool RegistryAccess::ReadRaw(const WString& scoped_name, void* buffer, std::uint32_t size,
                             DWORD* needed) {
  WinSpoolWrapper* spooler = Spooler();
  if (!spooler) return false;
  DWORD type = 0;
  auto* bytes = static_cast<BYTE*>(buffer);
  return IsDefaultKey()
             ? spooler->GetPrinterDataRaw(scoped_name, &type, bytes, size, needed)
             : spooler->GetPrinterDataExRaw(key_, scoped_name, &type, bytes, size, needed);
}

bool RegistryAccess::ReadAll(const WString& scoped_name, std::vector<std::uint8_t>& bytes) {
  WinSpoolWrapper* spooler = Spooler();
  if (!spooler) return false;
  DWORD type = 0;
  return IsDefaultKey() ? spooler->GetPrinterData(scoped_name, &type, bytes)
                        : spooler->GetPrinterDataEx(key_, scoped_name, &type, bytes);
}

WString RegistryAccess::RemapBidiName(const WString& name) {
  const bool settings = name == WT("Device_Settings");
  const bool model = name == WT("PrinterModelName");
  if (!settings && !model) return name;
  std::uint32_t worked = 0;
  if (!GetDword(WT("Upgrade_Bidi_Worked"), &worked, kCommonScope) || worked != 1) return name;
  return settings ? WT("Upgrade_Bidi_Settings") : WT("Upgrade_Bidi_ModelName");
}

bool RegistryAccess::SetDword(const WString& name, std::uint32_t value, const WString& scope) {
  try {
    return Write(name, REG_DWORD, &value, sizeof value, scope);
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::SetBinary(const WString& name, const void* data, std::uint32_t length,
                               const WString& scope) {
  if (!data || length == 0) return false;
  try {
    return Write(name, REG_BINARY, data, length, scope);
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::SetBinaryBuffer(const WString& name, const std::vector<std::uint8_t>& bytes,
                                     const WString& scope) {
  if (bytes.empty()) return false;
  return SetBinary(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()), scope);
}

bool RegistryAccess::SetString(const WString& name, const WString& text, const WString& scope) {
  try {
    return Write(name, REG_SZ, text.c_str(),
                 static_cast<std::uint32_t>((text.size() + 1) * sizeof(WCHAR)), scope);
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::GetDword(const WString& name, std::uint32_t* value, const WString& scope) {
  if (!value) return false;
  try {
    return ReadRaw(ScopedValueName(scope, name), value, sizeof *value, nullptr);
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::ReadBinary(const WString& name, void* buffer, std::uint32_t size,
                                std::uint32_t* needed, const WString& scope) {
  try {
    DWORD answered = 0;
    const bool read = ReadRaw(ScopedValueName(scope, name), buffer, size, &answered);
    if (needed) *needed = answered;
    return read;
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::GetBinary(const WString& name, std::vector<std::uint8_t>& bytes,
                               const WString& scope) {
  try {
    return ReadAll(ScopedValueName(scope, RemapBidiName(name)), bytes);
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::GetString(const WString& name, WString& text, const WString& scope) {
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(ScopedValueName(scope, RemapBidiName(name)), bytes) || bytes.empty()) {
      return false;
    }
    WString value;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += sizeof(WCHAR)) {
      WCHAR unit;
      std::memcpy(&unit, bytes.data() + i, sizeof unit);
      if (unit == 0) break;
      value += unit;
    }
    text = std::move(value);
    return true;
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::DeleteValue(const WString& name, const WString& scope) {
  if (name.empty() || !printer_) return false;
  try {
    const WString scoped = ScopedValueName(scope, name);
    return DeletePrinterDataExW(printer_->GetHandle(), key_.c_str(), scoped.c_str()) ==
           ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

bool RegistryAccess::HasValue(const WString& name, const WString& scope) {
  try {
    DWORD needed = 0;
    ReadRaw(ScopedValueName(scope, name), nullptr, 0, &needed);
    return needed != 0;
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
