// The sample port-monitor client. It answers the network address of a printer on one of the
// maker's ports: the port's reply to the transceive command "QSBGetAddress" (UTF-16 text; set with
// faxapi-machine add-port --monitor-address).
#include <cstring>
#include <string>
#include <vector>

#include "core/platform.h"
#include "module_export.h"

namespace {

constexpr INT kSuccess = 0;
constexpr INT kNoAddress = 1;

faxapi::WString FromAnsi(LPCSTR text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return {};
  faxapi::WString wide(static_cast<std::size_t>(units), WT('\0'));
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<std::size_t>(units) - 1);
  return wide;
}

// The text of a UTF-16 block up to its NUL or its end.
faxapi::WString TextOf(const std::vector<BYTE>& bytes, DWORD size) {
  faxapi::WString text;
  for (DWORD i = 0; i + 1 < size && i + 1 < bytes.size(); i += 2) {
    const WCHAR unit = static_cast<WCHAR>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

faxapi::WString PortOf(const faxapi::WString& printer_name) {
  faxapi::WString name = printer_name;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return {};
  faxapi::WString port;
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  if (needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(printer, 2, info.data(), needed, &needed)) {
    PRINTER_INFO_2W record;
    std::memcpy(&record, info.data(), sizeof record);
    if (record.pPortName) port = record.pPortName;
  }
  ClosePrinter(printer);
  return port;
}

faxapi::WString AddressOf(const faxapi::WString& port) {
  faxapi::WString name = WT(",XcvPort ") + port;
  HANDLE channel = nullptr;
  if (!OpenPrinterW(name.data(), &channel, nullptr)) return {};
  std::vector<BYTE> reply(512);
  DWORD needed = 0;
  DWORD status = 0;
  faxapi::WString address;
  if (XcvDataW(channel, WT("QSBGetAddress"), nullptr, 0, reply.data(),
               static_cast<DWORD>(reply.size()), &needed, &status) &&
      status == ERROR_SUCCESS) {
    address = TextOf(reply, needed);
  }
  ClosePrinter(channel);
  return address;
}

}  // namespace

// The address of the printer as narrow text in the system code page, NUL-terminated within size
// bytes; 0 on success.
SAMPLE_EXPORT INT QSGetWinPrnAddr(LPCSTR printer_name, DWORD,
                                                                      DWORD size, LPSTR buffer,
                                                                      DWORD) {
  if (!printer_name || !buffer || size == 0) return ERROR_INVALID_PARAMETER;
  const faxapi::WString port = PortOf(FromAnsi(printer_name));
  if (port.empty()) return kNoAddress;
  const faxapi::WString address = AddressOf(port);
  if (address.empty()) return kNoAddress;
#ifdef SAMPLE_QSB_UNTERMINATED
  // A careless client: the address repeated over the whole buffer, without a terminator.
  const std::string narrow(address.begin(), address.end());
  for (DWORD i = 0; i < size; ++i) buffer[i] = narrow[i % narrow.size()];
  return kSuccess;
#else
  if (WideCharToMultiByte(CP_ACP, 0, address.c_str(), -1, buffer, static_cast<int>(size), nullptr,
                          nullptr) == 0) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  return kSuccess;
#endif
}
