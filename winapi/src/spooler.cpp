// The spooler calls over the state of spooler_store.h. Every call reads the current state, so
// changes by other processes are seen at once.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "change_watch.h"
#include "machine.h"
#include "spooler_store.h"

namespace {
using winapi_internal::NamesEqual;
namespace spooler = winapi_internal::spooler;

// What an open handle refers to. The HANDLE given to callers is this object's address. It keeps
// names instead of printer or port data, so each call looks the target up again and may find it
// gone.
struct SpoolerHandle {
  std::u16string printer;  // the printer's name, for a printer handle
  std::u16string port;     // the port's name, for a transceive handle
  bool transceive = false;
};

// The set of handles that are open now, guarded by the mutex. A HANDLE is looked up here by
// address before it is dereferenced, so a closed or foreign value is refused without being read.
struct HandleTable {
  std::mutex mutex;
  std::set<const SpoolerHandle*> open;
};

HandleTable& Handles() {
  static auto* table = new HandleTable;  // handles may be closed by static destructors
  return *table;
}

// Takes over ownership of the object; from here on ClosePrinter is what deletes it.
HANDLE Register(SpoolerHandle* handle) {
  auto& table = Handles();
  std::lock_guard lock(table.mutex);
  table.open.insert(handle);
  return handle;
}

// A copy of an open handle's target.
std::optional<SpoolerHandle> Lookup(HANDLE handle) {
  auto& table = Handles();
  std::lock_guard lock(table.mutex);
  const auto found = table.open.find(static_cast<const SpoolerHandle*>(handle));
  if (found == table.open.end()) return std::nullopt;
  // The copy is made while the lock is held. A pointer handed out instead could be deleted by a
  // ClosePrinter on another thread as soon as the lock is released.
  return **found;
}

// The name of the printer behind an open printer handle, or the error.
DWORD PrinterOf(HANDLE handle, std::u16string& printer) {
  const auto target = Lookup(handle);
  // Transceive handles share the table with printer handles but carry no printer name, so the
  // printer calls refuse them.
  if (!target || target->transceive) return ERROR_INVALID_HANDLE;
  printer = std::move(target->printer);
  return ERROR_SUCCESS;
}

// The printer whose information a call asks for; nothing, with the last error set, for a bad
// handle, a missing size pointer or a printer that is gone.
std::optional<spooler::Printer> InformationTarget(HANDLE handle, LPDWORD needed) {
  std::u16string name;
  if (const DWORD error = PrinterOf(handle, name); error != ERROR_SUCCESS) {
    SetLastError(error);
    return std::nullopt;
  }
  if (!needed) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // The handle may have outlived its printer, so finding the name again can fail even though
  // opening succeeded.
  auto printer = spooler::FindPrinter(name);
  if (!printer) SetLastError(ERROR_INVALID_PRINTER_NAME);
  return printer;
}

constexpr std::u16string_view kXcvPort = u",XcvPort ";

// Empty, or "\\" + a server name + "\", as a transceive channel's name starts.
bool IsServerPrefix(std::u16string_view prefix) {
  if (prefix.empty()) return true;
  // The shortest valid form has four characters: two backslashes, one letter and a closing
  // backslash.
  if (prefix.size() < 4 || !prefix.starts_with(u"\\\\") || !prefix.ends_with(u"\\")) return false;
  // Cuts off the two leading backslashes and the closing one. For "\\server\", 9 characters, this
  // looks at the 6 of "server"; a further backslash inside would mean more than a server name.
  return prefix.substr(2, prefix.size() - 3).find(u'\\') == std::u16string_view::npos;
}

// Lays the strings and blocks of an information record out behind its fixed part. With a null
// buffer it only measures; the pointers it answers then are null.
class Packer {
 public:
  // Packing starts behind the fixed part, so used() counts that part as well and ends up as the
  // size of the whole record.
  Packer(BYTE* buffer, std::size_t fixed_size) : buffer_(buffer), used_(fixed_size) {}

  LPWSTR Text(std::u16string_view text) {
    // Rounds up to an even offset for the two-byte characters: 13 becomes 14, 14 stays. A Block of
    // odd length before the text makes this necessary.
    used_ = (used_ + 1) & ~std::size_t{1};
    WCHAR* place = buffer_ ? reinterpret_cast<WCHAR*>(buffer_ + used_) : nullptr;
    if (place) {
      std::memcpy(place, text.data(), text.size() * sizeof(WCHAR));
      std::memset(place + text.size(), 0, sizeof(WCHAR));
    }
    used_ += (text.size() + 1) * sizeof(WCHAR);
    return place;
  }
  // Null for an empty text.
  LPWSTR TextOrNull(std::u16string_view text) { return text.empty() ? nullptr : Text(text); }

  void* Block(const spooler::Bytes& bytes) {
    if (bytes.empty()) return nullptr;
    // Rounds up to a multiple of 8, so 41 becomes 48. The alignment is relative to the start of
    // the buffer, not to an absolute address.
    used_ = (used_ + 7) & ~std::size_t{7};
    void* place = buffer_ ? buffer_ + used_ : nullptr;
    if (place) std::memcpy(place, bytes.data(), bytes.size());
    used_ += bytes.size();
    return place;
  }

  std::size_t used() const { return used_; }

 private:
  BYTE* buffer_;
  std::size_t used_;
};

// Fills one information record of type Info through fill(packer, info): measures, answers
// ERROR_INSUFFICIENT_BUFFER when the caller's buffer is too small, else writes it.
template <typename Info, typename Fill>
BOOL PackRecord(LPBYTE buffer, DWORD size, LPDWORD needed, Fill fill) {
  // fill runs twice, first against no buffer and then against the real one. It must ask for the
  // same texts and blocks in the same order both times, or the measured size would not cover what
  // is written.
  Info info{};
  Packer measure(nullptr, sizeof(Info));
  fill(measure, info);
  const auto total = static_cast<DWORD>(measure.used());
  *needed = total;
  // *needed is already set at this point, so a caller can pass a null buffer to learn the size and
  // then call again.
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Zeroing first gives the alignment gaps between the pieces a defined content.
  std::memset(buffer, 0, total);
  Packer packer(buffer, sizeof(Info));
  info = Info{};
  fill(packer, info);
  // The fixed part is copied last, once the second pass has filled in its pointers. These point
  // into the caller's own buffer, so moving the record elsewhere would leave them behind.
  std::memcpy(buffer, &info, sizeof(Info));
  return TRUE;
}

// Reads one value for both GetPrinterData calls. Errors are returned as codes, not through the
// last error, and a null value name stands for the empty name.
DWORD GetValue(HANDLE handle, std::u16string_view key, LPCWSTR value_name, LPDWORD type,
               LPBYTE data, DWORD size, LPDWORD needed) {
  const winapi_internal::WatchedCall call;
  if (!needed || key.empty()) return ERROR_INVALID_PARAMETER;
  std::u16string printer;
  if (const DWORD error = PrinterOf(handle, printer); error != ERROR_SUCCESS) return error;
  std::shared_ptr<const spooler::PrinterValue> shared;
  const DWORD error = spooler::GetPrinterValue(
      printer, key, value_name ? std::u16string_view(value_name) : std::u16string_view(), shared);
  if (error != ERROR_SUCCESS) return error;
  const spooler::PrinterValue& value = *shared;
  *needed = static_cast<DWORD>(value.bytes.size());
  // Size and type are reported before the room is checked, so a caller that gets ERROR_MORE_DATA
  // knows both for its next attempt.
  if (type) *type = value.type;
  // A null data pointer fails with ERROR_MORE_DATA whatever size claims, except for an empty
  // value, which needs no buffer.
  if (value.bytes.size() > size || (!data && !value.bytes.empty())) return ERROR_MORE_DATA;
  if (!value.bytes.empty()) std::memcpy(data, value.bytes.data(), value.bytes.size());
  return ERROR_SUCCESS;
}

DWORD SetValue(HANDLE handle, std::u16string_view key, LPCWSTR value_name, DWORD type,
               const BYTE* data, DWORD size) {
  // Null data is accepted together with size 0, which stores an empty value.
  if (key.empty() || (!data && size != 0)) return ERROR_INVALID_PARAMETER;
  std::u16string printer;
  if (const DWORD error = PrinterOf(handle, printer); error != ERROR_SUCCESS) return error;
  spooler::PrinterValue value;
  value.key = key;
  value.name = value_name ? value_name : u"";
  value.type = type;
  if (size != 0) value.bytes.assign(data, data + size);
  return spooler::SetPrinterValue(printer, value);
}

}  // namespace

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW) {
  const winapi_internal::WatchedCall call;
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  const std::u16string_view name = pPrinterName ? pPrinterName : u"";
  // The unique_ptr frees the object on the error returns below; release() gives it up only when
  // the table takes it over.
  auto handle = std::make_unique<SpoolerHandle>();
  const auto upper = winapi_internal::UpperName(name);
  // The position found in the upper-cased text is used to cut the original name, which requires
  // UpperName to keep the number of characters. In "\\server\,XcvPort P1" the marker starts at 9,
  // so the prefix is "\\server\" and, 9 characters later, the port is "P1".
  if (const auto xcv = upper.find(winapi_internal::UpperName(kXcvPort));
      xcv != std::u16string::npos) {
    // Nothing or "\\server\" precedes the marker; this machine serves every port itself.
    const auto port = spooler::FindPort(name.substr(xcv + kXcvPort.size()));
    if (!port || !IsServerPrefix(name.substr(0, xcv))) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    handle->transceive = true;
    handle->port = port->name;
  } else {
    const auto printer = spooler::FindPrinter(name);
    if (!printer) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    // Keeps the name as the store gives it, not as the caller spelled it.
    handle->printer = printer->name;
  }
  *phPrinter = Register(handle.release());
  return TRUE;
}

// Finding and erasing happen under one lock, so of two threads closing the same handle only one
// gets to delete it and the other sees ERROR_INVALID_HANDLE.
BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  auto& table = Handles();
  std::unique_lock lock(table.mutex);
  const auto found = table.open.find(static_cast<const SpoolerHandle*>(hPrinter));
  if (found == table.open.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const SpoolerHandle* handle = *found;
  table.open.erase(found);
  // Once erased, the object can't be reached through the table any more, so it can be deleted
  // outside the lock.
  lock.unlock();
  delete handle;
  return TRUE;
}

namespace {

// The printer's device mode as the spooler keeps one: the dmSize + dmDriverExtra bytes that its
// own sizes give, when the stored bytes hold them; none otherwise.
spooler::Bytes HandedOutDevmode(const spooler::Printer& printer) {
  // The stored bytes must reach at least to the end of dmDriverExtra before either size can be
  // read from them.
  constexpr std::size_t kSizesEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  const spooler::Bytes& stored = printer.device_mode;
  if (stored.size() < kSizesEnd) return {};
  WORD size = 0, extra = 0;
  std::memcpy(&size, stored.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, stored.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // The sum is taken as size_t, so two large WORDs can't wrap around. With 220 and 36 against 300
  // stored bytes, the first 256 are handed out; against 250 bytes, none.
  if (size < kSizesEnd || std::size_t{size} + extra > stored.size()) return {};
  return spooler::Bytes(stored.begin(), stored.begin() + size + extra);
}

}  // namespace

// Answers levels 2 and 5 only. The printer is looked up first, so a bad handle is reported ahead
// of a bad level, and an unknown level leaves *pcbNeeded untouched.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf,
                        LPDWORD pcbNeeded) {
  const winapi_internal::WatchedCall call;
  const auto printer = InformationTarget(hPrinter, pcbNeeded);
  if (!printer) return FALSE;
  switch (Level) {
    case 2:
      return PackRecord<PRINTER_INFO_2W>(
          pPrinter, cbBuf, pcbNeeded, [&](Packer& packer, PRINTER_INFO_2W& info) {
            // Server and share are null when empty, while comment, location and similar fields
            // below point to an empty string; callers can read those without a null test.
            info.pServerName = packer.TextOrNull(printer->server);
            info.pPrinterName = packer.Text(printer->name);
            info.pShareName = packer.TextOrNull(printer->share);
            info.pPortName = packer.Text(printer->port);
            info.pDriverName = packer.Text(printer->driver);
            info.pComment = packer.Text(u"");
            info.pLocation = packer.Text(u"");
            // With no usable device mode the block is empty and pDevMode becomes null.
            info.pDevMode = static_cast<LPDEVMODEW>(packer.Block(HandedOutDevmode(*printer)));
            info.pSepFile = packer.Text(u"");
            info.pPrintProcessor = packer.Text(u"winprint");
            info.pDatatype = packer.Text(u"RAW");
            info.pParameters = packer.Text(u"");
            info.Attributes = printer->attributes;
            info.Priority = 1;
          });
    case 5:
      return PackRecord<PRINTER_INFO_5W>(pPrinter, cbBuf, pcbNeeded,
                                         [&](Packer& packer, PRINTER_INFO_5W& info) {
                                           info.pPrinterName = packer.Text(printer->name);
                                           info.pPortName = packer.Text(printer->port);
                                           info.Attributes = printer->attributes;
                                           info.DeviceNotSelectedTimeout = 15000;
                                           info.TransmissionRetryTimeout = 45000;
                                         });
    default:
      SetLastError(ERROR_INVALID_LEVEL);
      return FALSE;
  }
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                              DWORD cbBuf, LPDWORD pcbNeeded) {
  const winapi_internal::WatchedCall call;
  const auto printer = InformationTarget(hPrinter, pcbNeeded);
  if (!printer) return FALSE;
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The driver is found through the printer's current data, so a change of driver shows up on
  // handles that are already open.
  const auto driver = spooler::FindDriver(printer->driver);
  const std::u16string_view environment =
      pEnvironment ? pEnvironment : spooler::kDefaultEnvironment;
  // A driver that is missing and one made for another environment give the same error.
  if (!driver || !NamesEqual(driver->environment, environment)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  return PackRecord<DRIVER_INFO_2W>(pDriverInfo, cbBuf, pcbNeeded,
                                    [&](Packer& packer, DRIVER_INFO_2W& info) {
                                      info.cVersion = driver->version;
                                      info.pName = packer.Text(driver->name);
                                      info.pEnvironment = packer.Text(driver->environment);
                                      info.pDriverPath = packer.TextOrNull(driver->driver_path);
                                      info.pDataFile = packer.TextOrNull(driver->data_file);
                                      info.pConfigFile = packer.TextOrNull(driver->config_file);
                                    });
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                             DWORD nSize, LPDWORD pcbNeeded) {
  return GetValue(hPrinter, spooler::kDefaultKey, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                               LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
  // The check must come first: turning a null pointer into a string_view is undefined. An empty
  // key gets through here and is refused by GetValue.
  if (!pKeyName) return ERROR_INVALID_PARAMETER;
  return GetValue(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData,
                             DWORD cbData) {
  return SetValue(hPrinter, spooler::kDefaultKey, pValueName, Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                               LPBYTE pData, DWORD cbData) {
  if (!pKeyName) return ERROR_INVALID_PARAMETER;
  return SetValue(hPrinter, pKeyName, pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  // Refuses an empty key just as GetValue and SetValue do; a null value name means the empty name,
  // so it deletes only the value of that name.
  if (!pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
  std::u16string printer;
  if (const DWORD error = PrinterOf(hPrinter, printer); error != ERROR_SUCCESS) return error;
  return spooler::DeletePrinterValue(printer, pKeyName, pValueName ? pValueName : u"");
}

// Answers from the port's table of prepared replies, keyed by the data name; the input buffer
// plays no part. There are two results: FALSE for a bad handle or missing pointers, otherwise TRUE
// with the outcome in *pdwStatus, which callers must check too.
BOOL WINAPI XcvDataW(HANDLE hXcv, PCWSTR pszDataName, PBYTE, DWORD, PBYTE pOutputData,
                     DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  const auto target = Lookup(hXcv);
  if (!target || !target->transceive) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!pszDataName || !pcbOutputNeeded || !pdwStatus) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // From here the call has reached the port monitor: whatever the monitor answers goes in
  // *pdwStatus and the call itself succeeds.
  const auto port = spooler::FindPort(target->port);
  // The empty iterator is only a placeholder for a port that is gone; the next test looks at port
  // first, so it is never compared.
  const auto reply =
      port ? port->replies.find(pszDataName) : std::map<std::u16string, spooler::Bytes>::iterator();
  if (!port || reply == port->replies.end()) {
    *pdwStatus = ERROR_NOT_SUPPORTED;
    return TRUE;
  }
  const spooler::Bytes& bytes = reply->second;
  *pcbOutputNeeded = static_cast<DWORD>(bytes.size());
  // The needed size is already stored, so the caller can come back with a larger buffer. An empty
  // reply succeeds without one.
  if (bytes.size() > cbOutputData || (!pOutputData && !bytes.empty())) {
    *pdwStatus = ERROR_INSUFFICIENT_BUFFER;
    return TRUE;
  }
  if (!bytes.empty()) std::memcpy(pOutputData, bytes.data(), bytes.size());
  *pdwStatus = ERROR_SUCCESS;
  return TRUE;
}
