// The thin layer through which the system reads printer and driver information and printer
// data, and writes printer data under the module lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"

namespace faxapi {

// The text at field of an information block that the spooler filled (printer or driver
// information), up to its NUL or the block's end; nothing when field is null or lies outside the
// block.
std::optional<WString> TextInBlock(const BYTE* block, std::size_t size, const WCHAR* field);

// Every operation answers false without a printer, and catches every exception as false.
class WinSpoolWrapper {
 public:
  // Null only when memory is short; neither argument is owned.
  static WinSpoolWrapper* Create(PrinterHandle* printer, ModuleLock* module_lock);

  virtual ~WinSpoolWrapper() = default;
  WinSpoolWrapper(const WinSpoolWrapper&) = delete;
  WinSpoolWrapper& operator=(const WinSpoolWrapper&) = delete;

  // Printer information at level, read at the size the spooler reports.
  bool GetPrinter(DWORD level, std::vector<BYTE>& bytes);
  // Level-2 driver information for the calling process's environment.
  bool GetPrinterDriver(std::vector<BYTE>& bytes);

  // The value of the key "PrinterDriverData" (GetPrinterData) or of key (GetPrinterDataEx),
  // read at the size the spooler reports; false for a null type, a missing or empty value.
  bool GetPrinterData(const WString& name, DWORD* type, std::vector<BYTE>& bytes);
  bool GetPrinterDataEx(const WString& key, const WString& name, DWORD* type,
                        std::vector<BYTE>& bytes);
  // One read into the caller's buffer; *needed is the spooler's answer. False for a null type.
  bool GetPrinterDataRaw(const WString& name, DWORD* type, BYTE* buffer, DWORD size, DWORD* needed);
  bool GetPrinterDataExRaw(const WString& key, const WString& name, DWORD* type, BYTE* buffer,
                           DWORD size, DWORD* needed);

  // Writes inside the module lock; false for null data or a size of 0.
  bool SetPrinterData(const WString& name, DWORD type, const BYTE* data, DWORD size);
  bool SetPrinterDataEx(const WString& key, const WString& name, DWORD type, const BYTE* data,
                        DWORD size);

 private:
  WinSpoolWrapper(PrinterHandle* printer, ModuleLock* module_lock)
      : printer_(printer), module_lock_(module_lock) {}

  PrinterHandle* printer_;
  ModuleLock* module_lock_;
};

}  // namespace faxapi
