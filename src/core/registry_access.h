// A printer's printer data under one key, with value names scoped as scope + "::" + name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "core/winspool_wrapper.h"

namespace faxapi {

inline constexpr WCHAR kPrinterDriverDataKey[] = WT("PrinterDriverData");
inline constexpr WCHAR kCommonScope[] = WT("common_scope");
inline constexpr WCHAR kUiScope[] = WT("ui_scope");
inline constexpr WCHAR kCapsDbScope[] = WT("capsdb_scope");

// scope + "::" + name; the name alone when the scope is empty.
WString ScopedValueName(WStringView scope, WStringView name);

// Every operation takes the value name first and the scope last, answers whether it succeeded
// and catches every exception as false. Writes go through the spooler layer and so take the
// module lock; reads and deletes do not. The key "PrinterDriverData" is read and written with
// the spooler's keyless calls.
class RegistryAccess {
 public:
  // Reads nothing; neither the printer nor the lock is owned.
  RegistryAccess(PrinterHandle* printer, ModuleLock* module_lock, WString key);
  virtual ~RegistryAccess();
  RegistryAccess(const RegistryAccess&) = delete;
  RegistryAccess& operator=(const RegistryAccess&) = delete;

  // REG_DWORD of 4 bytes.
  bool SetDword(const WString& name, std::uint32_t value, const WString& scope);
  // REG_BINARY; false for null data or a length of 0.
  bool SetBinary(const WString& name, const void* data, std::uint32_t length, const WString& scope);
  bool SetBinaryBuffer(const WString& name, const std::vector<std::uint8_t>& bytes,
                       const WString& scope);
  // REG_SZ of (length + 1) * 2 bytes.
  bool SetString(const WString& name, const WString& text, const WString& scope);

  // At most 4 bytes, straight into *value (a larger value fails); the type is not checked.
  bool GetDword(const WString& name, std::uint32_t* value, const WString& scope);
  // Into the caller's buffer; *needed (when given) is the value's size either way.
  bool ReadBinary(const WString& name, void* buffer, std::uint32_t size, std::uint32_t* needed,
                  const WString& scope);
  // The whole value, false for an empty one; the vector may be resized on failure.
  bool GetBinary(const WString& name, std::vector<std::uint8_t>& bytes, const WString& scope);
  // The value up to its first NUL; text is left as it was unless a value of at least one byte
  // was read.
  bool GetString(const WString& name, WString& text, const WString& scope);

  bool DeleteValue(const WString& name, const WString& scope);
  // Whether the value exists with a size other than 0.
  bool HasValue(const WString& name, const WString& scope);

 private:
  // Made on first use; null without a printer or when memory is short.
  WinSpoolWrapper* Spooler();
  bool IsDefaultKey() const { return key_ == kPrinterDriverDataKey; }
  bool Write(const WString& name, DWORD type, const void* data, std::uint32_t size,
             const WString& scope);
  bool ReadRaw(const WString& scoped_name, void* buffer, std::uint32_t size, DWORD* needed);
  bool ReadAll(const WString& scoped_name, std::vector<std::uint8_t>& bytes);
  // While the bidirectional upgrade's values are in place ("Upgrade_Bidi_Worked" reads 1),
  // "Device_Settings" is read as "Upgrade_Bidi_Settings" and "PrinterModelName" as
  // "Upgrade_Bidi_ModelName".
  WString RemapBidiName(const WString& name);

  PrinterHandle* printer_;
  ModuleLock* module_lock_;
  std::unique_ptr<WinSpoolWrapper> spooler_;
  WString key_;
};

}  // namespace faxapi
