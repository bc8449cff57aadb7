// A printer's printer data under one key, with value names scoped as scope + "::" + name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/module_lock.h"
#include "core/printer_handle.h"
#include "core/winspool_wrapper.h"

namespace faxapi {

inline constexpr char16_t kPrinterDriverDataKey[] = u"PrinterDriverData";
inline constexpr char16_t kCommonScope[] = u"common_scope";
inline constexpr char16_t kUiScope[] = u"ui_scope";
inline constexpr char16_t kCapsDbScope[] = u"capsdb_scope";

// scope + "::" + name; the name alone when the scope is empty.
std::u16string ScopedValueName(std::u16string_view scope, std::u16string_view name);

// Every operation takes the value name first and the scope last, answers whether it succeeded
// and catches every exception as false. Writes go through the spooler layer and so take the
// module lock; reads and deletes do not. The key "PrinterDriverData" is read and written with
// the spooler's keyless calls.
class RegistryAccess {
 public:
  // Reads nothing; neither the printer nor the lock is owned.
  RegistryAccess(PrinterHandle* printer, ModuleLock* module_lock, std::u16string key);
  virtual ~RegistryAccess();
  RegistryAccess(const RegistryAccess&) = delete;
  RegistryAccess& operator=(const RegistryAccess&) = delete;

  // REG_DWORD of 4 bytes.
  bool SetDword(const std::u16string& name, std::uint32_t value, const std::u16string& scope);
  // REG_BINARY; false for null data or a length of 0.
  bool SetBinary(const std::u16string& name, const void* data, std::uint32_t length,
                 const std::u16string& scope);
  bool SetBinaryBuffer(const std::u16string& name, const std::vector<std::uint8_t>& bytes,
                       const std::u16string& scope);
  // REG_SZ of (length + 1) * 2 bytes.
  bool SetString(const std::u16string& name, const std::u16string& text,
                 const std::u16string& scope);

  // At most 4 bytes, straight into *value (a larger value fails); the type is not checked.
  bool GetDword(const std::u16string& name, std::uint32_t* value, const std::u16string& scope);
  // Into the caller's buffer; *needed (when given) is the value's size either way.
  bool ReadBinary(const std::u16string& name, void* buffer, std::uint32_t size,
                  std::uint32_t* needed, const std::u16string& scope);
  // The whole value, false for an empty one; the vector may be resized on failure.
  bool GetBinary(const std::u16string& name, std::vector<std::uint8_t>& bytes,
                 const std::u16string& scope);
  // The value up to its first NUL; text is left as it was unless a value of at least one byte
  // was read.
  bool GetString(const std::u16string& name, std::u16string& text, const std::u16string& scope);

  bool DeleteValue(const std::u16string& name, const std::u16string& scope);
  // Whether the value exists with a size other than 0.
  bool HasValue(const std::u16string& name, const std::u16string& scope);

 private:
  // Made on first use; null without a printer or when memory is short.
  WinSpoolWrapper* Spooler();
  bool IsDefaultKey() const { return key_ == kPrinterDriverDataKey; }
  bool Write(const std::u16string& name, DWORD type, const void* data, std::uint32_t size,
             const std::u16string& scope);
  bool ReadRaw(const std::u16string& scoped_name, void* buffer, std::uint32_t size,
               std::uint32_t* needed);
  bool ReadAll(const std::u16string& scoped_name, std::vector<std::uint8_t>& bytes);
  // While the bidirectional upgrade's values are in place ("Upgrade_Bidi_Worked" reads 1),
  // "Device_Settings" is read as "Upgrade_Bidi_Settings" and "PrinterModelName" as
  // "Upgrade_Bidi_ModelName".
  std::u16string RemapBidiName(const std::u16string& name);

  PrinterHandle* printer_;
  ModuleLock* module_lock_;
  std::unique_ptr<WinSpoolWrapper> spooler_;
  std::u16string key_;
};

}  // namespace faxapi
