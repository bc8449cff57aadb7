#include "core/printer_handle.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/winspool_wrapper.h"

namespace faxapi {
namespace {

constexpr WCHAR kEmpty[] = WT("");
constexpr WCHAR kDirectoryServiceKey[] = WT("dsspooler");
constexpr WCHAR kDirectoryServicePrinterName[] = WT("printerName");
constexpr WStringView kCsrPrefix = WT("\\\\CSR|");
constexpr DWORD kDirectoryServiceBufferSize = 1024;

const WCHAR* NameOf(const WideBuffer& name) { return name.IsEmpty() ? kEmpty : name.data(); }

// A block of information read from the spooler at the size it reported.
struct InfoBlock {
  std::unique_ptr<BYTE[]> bytes;
  DWORD size = 0;

  template <typename Info>
  Info Get() const {
    Info info{};
    std::memcpy(&info, bytes.get(), sizeof info);
    return info;
  }

  // The text at field, which must lie inside the block, up to its NUL or the block's end.
  std::optional<WString> Text(const WCHAR* field) const {
    return TextInBlock(bytes.get(), size, field);
  }
};

// read(buffer, size, needed) twice: for the size, then into a block of that size. Empty when
// the size is 0 or a read fails; throws allocation_error(text) when the block cannot be made.
template <typename Info, typename Read>
std::optional<InfoBlock> ReadInfo(const char* text, Read read) {
  DWORD needed = 0;
  read(nullptr, 0, &needed);
  if (needed < sizeof(Info)) return std::nullopt;
  InfoBlock block;
  block.bytes.reset(new (std::nothrow) BYTE[needed]);
  if (!block.bytes) ThrowBadAllocation(text);
  block.size = needed;
  DWORD again = 0;
  if (!read(block.bytes.get(), needed, &again) || again == 0) return std::nullopt;
  return block;
}

std::optional<InfoBlock> ReadPrinterInfo2(HANDLE handle) {
  return ReadInfo<PRINTER_INFO_2W>("Bad Allocation : PRINTER_INFO_2.",
                                   [handle](LPBYTE buffer, DWORD size, LPDWORD needed) {
                                     return GetPrinterW(handle, 2, buffer, size, needed);
                                   });
}

std::optional<InfoBlock> ReadDriverInfo2(HANDLE handle) {
  return ReadInfo<DRIVER_INFO_2W>(
      "Bad Allocation : DRIVER_INFO_2.", [handle](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterDriverW(handle, nullptr, 2, buffer, size, needed);
      });
}

// The directory-service printer name read into a zeroed buffer of 1024 bytes.
std::optional<WString> ReadDirectoryServiceName(HANDLE handle) {
  BYTE buffer[kDirectoryServiceBufferSize] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataExW(handle, kDirectoryServiceKey, kDirectoryServicePrinterName, &type, buffer,
                        sizeof buffer, &needed) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return TextInBlock(buffer, sizeof buffer, reinterpret_cast<const WCHAR*>(buffer));
}

// The directory-service printer name read at the size the spooler reports.
std::optional<WString> ReadSizedDirectoryServiceName(HANDLE handle) {
  DWORD type = 0;
  DWORD needed = 0;
  GetPrinterDataExW(handle, kDirectoryServiceKey, kDirectoryServicePrinterName, &type, nullptr, 0,
                    &needed);
  if (needed == 0) return std::nullopt;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]);
  if (!buffer) return std::nullopt;
  if (GetPrinterDataExW(handle, kDirectoryServiceKey, kDirectoryServicePrinterName, &type,
                        buffer.get(), needed, &needed) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return TextInBlock(buffer.get(), needed, reinterpret_cast<const WCHAR*>(buffer.get()));
}

void Keep(WideBuffer& name, const std::optional<WString>& text) {
  if (text) name.Assign(text->c_str());
}

}  // namespace

PrinterHandle* PrinterHandle::Create(const WCHAR* name) {
  if (!name) return nullptr;
  PrinterHandle* printer = nullptr;
  try {
    printer = new (std::nothrow) PrinterHandle;
    if (!printer) ThrowBadAllocation("Bad Allocation : PrinterHandle.");
    if (*name == 0) {
      delete printer;
      return nullptr;
    }
    printer->given_name_.Assign(name);
    if (printer->GetHandle()) return printer;
  } catch (...) {
  }
  delete printer;
  return nullptr;
}

PrinterHandle::~PrinterHandle() {
  if (owned_ && handle_) ClosePrinter(handle_);
}

HANDLE PrinterHandle::GetHandle() {
  if (!handle_ && !given_name_.IsEmpty()) {
    owned_ = true;
    if (!OpenPrinterW(given_name_.data(), &handle_, nullptr)) handle_ = nullptr;
  }
  return handle_;
}

std::int32_t PrinterHandle::GetAccessMode() { return access_mode_; }

bool PrinterHandle::HasFullAccess() { return access_mode_ == 1; }

const WCHAR* PrinterHandle::GetPrinterName() {
  try {
    if (printer_name_.IsEmpty()) {
      if (const auto block = ReadPrinterInfo2(GetHandle())) {
        Keep(printer_name_, block->Text(block->Get<PRINTER_INFO_2W>().pPrinterName));
      }
    }
  } catch (...) {
  }
  return NameOf(printer_name_);
}

const WCHAR* PrinterHandle::GetGivenName() { return NameOf(given_name_); }

const WCHAR* PrinterHandle::GetDriverName() {
  try {
    if (driver_name_.IsEmpty()) {
      if (const auto block = ReadDriverInfo2(GetHandle())) {
        Keep(driver_name_, block->Text(block->Get<DRIVER_INFO_2W>().pName));
      }
    }
  } catch (...) {
  }
  return NameOf(driver_name_);
}

void PrinterHandle::AttachHandle(HANDLE handle) {
  if (!handle || owned_) return;
  handle_ = handle;
  printer_name_.Reset();
  full_name_.Reset();
  server_qualified_name_.Reset();
  GetPrinterName();
  GetFullName();
  GetServerQualifiedName();
}

const WCHAR* PrinterHandle::GetFullName() {
  try {
    if (full_name_.IsEmpty()) {
      const HANDLE handle = GetHandle();
      const auto block = ReadPrinterInfo2(handle);
      const auto info = block ? block->Get<PRINTER_INFO_2W>() : PRINTER_INFO_2W{};
      const auto printer_name = block ? block->Text(info.pPrinterName) : std::nullopt;
      if (printer_name && !printer_name->starts_with(kCsrPrefix)) {
        Keep(full_name_, printer_name);
      } else if (printer_name) {
        if (auto server = block->Text(info.pServerName)) {
          // A server name shorter than the prefix is kept whole.
          if (server->size() >= kCsrPrefix.size()) server->erase(0, kCsrPrefix.size());
          if (const auto shared_name = ReadDirectoryServiceName(handle)) {
            full_name_.Assign((WT("\\\\") + *server + WT("\\") + *shared_name).c_str());
          }
        }
      }
    }
  } catch (...) {
  }
  return NameOf(full_name_);
}

const WCHAR* PrinterHandle::GetServerQualifiedName() {
  try {
    if (server_qualified_name_.IsEmpty()) {
      const HANDLE handle = GetHandle();
      const auto block = ReadPrinterInfo2(handle);
      const auto info = block ? block->Get<PRINTER_INFO_2W>() : PRINTER_INFO_2W{};
      const auto printer_name = block ? block->Text(info.pPrinterName) : std::nullopt;
      if (printer_name) {
        const auto server = block->Text(info.pServerName);
        const auto share = block->Text(info.pShareName);
        std::optional<WString> shared_name;
        if (server && share && *printer_name == *server + WT("\\") + *share) {
          shared_name = ReadSizedDirectoryServiceName(handle);
        }
        Keep(server_qualified_name_,
             shared_name ? *server + WT("\\") + *shared_name : *printer_name);
      }
    }
  } catch (...) {
  }
  return NameOf(server_qualified_name_);
}

}  // namespace faxapi
