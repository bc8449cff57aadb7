#include "core/winspool_wrapper.h"

#include <cstring>
#include <new>

#include "core/errors.h"

namespace faxapi {
namespace {

LPWSTR Wide(const WString& text) { return const_cast<LPWSTR>(text.c_str()); }

// read(buffer, size, needed) for the size, then into bytes resized to it; the vector keeps the
// size read (a value may have shrunk meanwhile).
template <typename Read>
bool ReadSized(std::vector<BYTE>& bytes, Read read) {
  DWORD needed = 0;
  read(nullptr, 0, &needed);
  if (needed == 0) return false;
  bytes.resize(needed);
  if (!read(bytes.data(), needed, &needed)) return false;
  if (needed < bytes.size()) bytes.resize(needed);
  return true;
}

}  // namespace

std::optional<WString> TextInBlock(const BYTE* block, std::size_t size, const WCHAR* field) {
  const auto begin = reinterpret_cast<std::uintptr_t>(field);
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  if (!field || !block || begin < start || begin - start >= size) return std::nullopt;
  WString text;
  for (std::size_t at = begin - start; at + 1 < size; at += sizeof(WCHAR)) {
    WCHAR unit;
    std::memcpy(&unit, block + at, sizeof unit);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

WinSpoolWrapper* WinSpoolWrapper::Create(PrinterHandle* printer, ModuleLock* module_lock) {
  try {
    auto* wrapper = new (std::nothrow) WinSpoolWrapper(printer, module_lock);
    if (!wrapper) ThrowBadAllocation("Bad Allocation : WinSpool.");
    return wrapper;
  } catch (...) {
    return nullptr;
  }
}

bool WinSpoolWrapper::GetPrinter(DWORD level, std::vector<BYTE>& bytes) {
  if (!printer_) return false;
  try {
    const HANDLE handle = printer_->GetHandle();
    return ReadSized(bytes, [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterW(handle, level, buffer, size, needed) == TRUE;
    });
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::GetPrinterDriver(std::vector<BYTE>& bytes) {
  if (!printer_) return false;
  try {
    const HANDLE handle = printer_->GetHandle();
    return ReadSized(bytes, [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterDriverW(handle, nullptr, 2, buffer, size, needed) == TRUE;
    });
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::GetPrinterData(const WString& name, DWORD* type, std::vector<BYTE>& bytes) {
  if (!printer_ || !type) return false;
  try {
    const HANDLE handle = printer_->GetHandle();
    return ReadSized(bytes, [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterDataW(handle, Wide(name), type, buffer, size, needed) == ERROR_SUCCESS;
    });
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::GetPrinterDataEx(const WString& key, const WString& name, DWORD* type,
                                       std::vector<BYTE>& bytes) {
  if (!printer_ || !type) return false;
  try {
    const HANDLE handle = printer_->GetHandle();
    return ReadSized(bytes, [&](LPBYTE buffer, DWORD size, LPDWORD needed) {
      return GetPrinterDataExW(handle, key.c_str(), name.c_str(), type, buffer, size, needed) ==
             ERROR_SUCCESS;
    });
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::GetPrinterDataRaw(const WString& name, DWORD* type, BYTE* buffer, DWORD size,
                                        DWORD* needed) {
  if (!printer_ || !type) return false;
  try {
    DWORD answered = 0;
    const DWORD result =
        GetPrinterDataW(printer_->GetHandle(), Wide(name), type, buffer, size, &answered);
    if (needed) *needed = answered;
    return result == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::GetPrinterDataExRaw(const WString& key, const WString& name, DWORD* type,
                                          BYTE* buffer, DWORD size, DWORD* needed) {
  if (!printer_ || !type) return false;
  try {
    DWORD answered = 0;
    const DWORD result = GetPrinterDataExW(printer_->GetHandle(), key.c_str(), name.c_str(), type,
                                           buffer, size, &answered);
    if (needed) *needed = answered;
    return result == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::SetPrinterData(const WString& name, DWORD type, const BYTE* data,
                                     DWORD size) {
  if (!printer_ || !data || size == 0) return false;
  try {
    const ModuleLockHold hold(module_lock_);
    return ::SetPrinterDataW(printer_->GetHandle(), Wide(name), type, const_cast<LPBYTE>(data),
                             size) == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

bool WinSpoolWrapper::SetPrinterDataEx(const WString& key, const WString& name, DWORD type,
                                       const BYTE* data, DWORD size) {
  if (!printer_ || !data || size == 0) return false;
  try {
    const ModuleLockHold hold(module_lock_);
    return ::SetPrinterDataExW(printer_->GetHandle(), key.c_str(), name.c_str(), type,
                               const_cast<LPBYTE>(data), size) == ERROR_SUCCESS;
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
