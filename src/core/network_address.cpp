#include "core/network_address.h"

#include <algorithm>
#include <array>
#include <boost/lexical_cast.hpp>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/wide_text.h"
#include "core/winspool_wrapper.h"

namespace faxapi {
namespace {

constexpr WCHAR kDefaultCommunity[] = WT("public");
constexpr WCHAR kXcvPort[] = WT(",XcvPort ");
constexpr WCHAR kNovellAddress[] = WT("NovellSNMPAddressAndPort");
constexpr WCHAR kDevicesCategory[] = WT("Layered\\Microsoft.Base.Devices");
constexpr WCHAR kPortMonitorClient[] = WT("QSBApi64.DLL");
constexpr char kPortMonitorEntry[] = "QSGetWinPrnAddr";
constexpr DWORD kReadControl = 0x00020000;

// The standard TCP/IP port monitor's configuration request and reply.
constexpr std::size_t kConfigRequestSize = 132;
constexpr std::size_t kConfigVersionOffset = 128;
constexpr std::size_t kConfigReplySize = 964;
constexpr std::size_t kHostAddressOffset = 144;
constexpr std::size_t kHostAddressUnits = 49;
constexpr std::size_t kSnmpCommunityOffset = 242;
constexpr std::size_t kSnmpCommunityUnits = 33;

constexpr DWORD kDeviceIdSize = 1024;
constexpr DWORD kPortMonitorBufferSize = 512;

// QSGetWinPrnAddr(printer name, 0, buffer size, buffer, 0): 0 on success.
using GetWinPrnAddrFunction = INT (*)(LPCSTR, DWORD, DWORD, LPSTR, DWORD);

// The UTF-16 text at offset of bytes, up to its NUL, the end of units units or the end of bytes.
WString TextAt(const std::vector<BYTE>& bytes, std::size_t offset, std::size_t units) {
  WString text;
  for (std::size_t at = offset; text.size() < units && at + 1 < bytes.size(); at += 2) {
    const auto unit = static_cast<WCHAR>(bytes[at] | bytes[at + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

// A spooler handle closed at the end of the scope.
class SpoolerHandle {
 public:
  // Opens name; get() is null when that fails.
  SpoolerHandle(WString name, PRINTER_DEFAULTSW* defaults) {
    if (!OpenPrinterW(name.data(), &handle_, defaults)) handle_ = nullptr;
  }
  ~SpoolerHandle() {
    if (handle_) ClosePrinter(handle_);
  }
  SpoolerHandle(const SpoolerHandle&) = delete;
  SpoolerHandle& operator=(const SpoolerHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// One interface reference, released at the end of the scope.
template <typename Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  Interface** Out() { return &pointer_; }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// The text of a property that is wide text; nothing for a value of any other type.
std::optional<WString> TextProperty(IPropertyStore* store, const PROPERTYKEY& key) {
  PROPVARIANT value;
  PropVariantInit(&value);
  std::optional<WString> text;
  if (SUCCEEDED(store->GetValue(key, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
    text = WString(value.pwszVal);
  }
  PropVariantClear(&value);
  return text;
}

// The leading decimal digits as an unsigned number; 0 without digits or past 32 bits.
std::uint32_t LeadingNumber(WStringView text) {
  std::uint64_t number = 0;
  for (const WCHAR unit : text) {
    if (unit < WT('0') || unit > WT('9')) break;
    number = number * 10 + (unit - WT('0'));
    if (number > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(number);
}

// 1. The standard TCP/IP port's host address.
WString StandardPortAddress(const WString& printer_name) {
  WString port;
  WString server;
  if (!GetPortAndServer(printer_name, port, server)) return {};
  return PortConfig(port, server).GetHostAddress();
}

// 2. The printer's Novell address, without the port after its last ":".
WString NovellAddress(const WString& printer_name) {
  SpoolerHandle printer(printer_name, nullptr);
  if (!printer.get()) return {};
  WString name = kNovellAddress;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer.get(), name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
      needed == 0) {
    return {};
  }
  std::vector<BYTE> bytes(needed);
  if (GetPrinterDataW(printer.get(), name.data(), &type, bytes.data(), needed, &needed) !=
      ERROR_SUCCESS) {
    return {};
  }
  bytes.resize(std::min<std::size_t>(needed, bytes.size()));
  WString text = TextAt(bytes, 0, bytes.size() / 2);
  if (const auto colon = text.rfind(WT(':')); colon != WString::npos) text.resize(colon);
  return text;
}

// 3. The maker's port-monitor client, loaded for this call only.
WString PortMonitorAddress(const WString& printer_name) {
  const std::string narrow_name = WideToAnsi(printer_name);
  if (narrow_name.empty()) return {};
  // From the system folder only: the other folders of the search order are not the maker's.
  const HMODULE module = LoadLibraryExW(kPortMonitorClient, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return {};
  WString address;
  if (const auto get_address = reinterpret_cast<GetWinPrnAddrFunction>(
          reinterpret_cast<void (*)()>(GetProcAddress(module, kPortMonitorEntry)))) {
    std::array<char, kPortMonitorBufferSize> buffer{};
    if (get_address(narrow_name.c_str(), 0, kPortMonitorBufferSize, buffer.data(), 0) == 0) {
      // The client's text counts only up to its terminator within the buffer.
      address = AnsiToWide(std::string(buffer.begin(), std::find(buffer.begin(), buffer.end(), 0)));
    }
  }
  FreeLibrary(module);
  return address;
}

// 4. The web-services device's IP address.
WString WebServicesAddress(const WString& printer_name) {
  WsdPrinterFinder finder(printer_name);
  return finder.Find() ? finder.ip_address() : WString();
}

}  // namespace

WString ResolvePrinterAddress(const WString& printer_name) {
  try {
    for (auto source :
         {StandardPortAddress, NovellAddress, PortMonitorAddress, WebServicesAddress}) {
      WString address = source(printer_name);
      if (!address.empty()) return address;
    }
  } catch (...) {
  }
  return {};
}

WString GetPortSnmpCommunity(PrinterHandle* printer, ModuleLock* module_lock) {
  try {
    const std::unique_ptr<WinSpoolWrapper> spooler(WinSpoolWrapper::Create(printer, module_lock));
    std::vector<BYTE> bytes;
    if (!spooler || !spooler->GetPrinter(2, bytes) || bytes.size() < sizeof(PRINTER_INFO_2W)) {
      return kDefaultCommunity;
    }
    PRINTER_INFO_2W info;
    std::memcpy(&info, bytes.data(), sizeof info);
    const WString port = TextInBlock(bytes.data(), bytes.size(), info.pPortName).value_or(WT(""));
    if (port.empty()) return kDefaultCommunity;
    const WString server =
        TextInBlock(bytes.data(), bytes.size(), info.pServerName).value_or(WT(""));
    WString community = PortConfig(port, server).GetSnmpCommunity();
    return community.empty() ? kDefaultCommunity : community;
  } catch (...) {
    return kDefaultCommunity;
  }
}

int CompareVersions(WStringView a, WStringView b) {
  try {
    const auto a_pieces = SplitString(a, WT("."), true);
    const auto b_pieces = SplitString(b, WT("."), true);
    if (a_pieces.size() != b_pieces.size() || a_pieces.empty()) return 0;
    const auto number = [](const WString& piece) -> std::optional<std::int32_t> {
      std::string narrow;
      for (const WCHAR unit : piece) {
        if (unit > 0x7F) return std::nullopt;
        narrow += static_cast<char>(unit);
      }
      std::int32_t value = 0;
      if (!boost::conversion::try_lexical_convert(narrow, value)) return std::nullopt;
      return value;
    };
    for (std::size_t i = 0; i < a_pieces.size(); ++i) {
      const auto x = number(a_pieces[i]);
      const auto y = number(b_pieces[i]);
      if (!x || !y) return 0;
      if (*x != *y) return *x > *y ? 1 : 3;
    }
    return 2;
  } catch (...) {
    return 0;
  }
}

bool GetPortAndServer(const WString& printer_name, WString& port, WString& server) {
  try {
    SpoolerHandle printer(printer_name, nullptr);
    if (!printer.get()) return false;
    DWORD needed = 0;
    GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return false;
    std::vector<BYTE> bytes(needed);
    if (!GetPrinterW(printer.get(), 2, bytes.data(), needed, &needed)) return false;
    PRINTER_INFO_2W info;
    std::memcpy(&info, bytes.data(), sizeof info);
    port = TextInBlock(bytes.data(), bytes.size(), info.pPortName).value_or(WT(""));
    server = TextInBlock(bytes.data(), bytes.size(), info.pServerName).value_or(WT(""));
    return true;
  } catch (...) {
    return false;
  }
}

PortConfig::PortConfig(WString port, WString server)
    : port_(std::move(port)), server_(std::move(server)) {}

PortConfig::~PortConfig() { Close(); }

void PortConfig::Open() {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  // "\\server\,XcvPort port": the printer information's server name comes with its leading
  // backslashes already.
  WString name;
  if (!server_.empty()) {
    const auto start = server_.find_first_not_of(WT('\\'));
    if (start == WString::npos) throw std::runtime_error("Error in OpenPrinter.");
    name = WT("\\\\") + server_.substr(start) + WT("\\");
  }
  name += kXcvPort + port_;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, kReadControl};
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, &defaults) || !handle) {
    throw std::runtime_error("Error in OpenPrinter.");
  }
  handle_ = handle;
}

void PortConfig::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  ClosePrinter(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

WString PortConfig::ReadField(std::size_t offset, std::size_t units) {
  try {
    Open();
    std::vector<BYTE> request(kConfigRequestSize, 0);
    request[kConfigVersionOffset] = 1;
    std::vector<BYTE> reply(kConfigReplySize, 0);
    DWORD needed = 0;
    DWORD status = ERROR_SUCCESS;
    // The monitor's own failure comes back in the status, with the call itself succeeding.
    if (!XcvDataW(handle_, WT("GetConfigInfo"), request.data(), kConfigRequestSize, reply.data(),
                  kConfigReplySize, &needed, &status) ||
        status != ERROR_SUCCESS) {
      throw std::runtime_error("Error in XcvData(GetConfigInfo).");
    }
    WString text = TextAt(reply, offset, units);
    Close();
    return text;
  } catch (...) {
    Close();
    return {};
  }
}

WString PortConfig::GetHostAddress() { return ReadField(kHostAddressOffset, kHostAddressUnits); }

WString PortConfig::GetSnmpCommunity() {
  return ReadField(kSnmpCommunityOffset, kSnmpCommunityUnits);
}

WsdPrinterFinder::WsdPrinterFinder(WString printer_name) : printer_name_(std::move(printer_name)) {}

bool WsdPrinterFinder::Find() {
  try {
    WString port;
    WString server;
    if (!GetPortAndServer(printer_name_, port, server)) return false;
    device_id_ = GetDeviceId(port);
    return !device_id_.empty() && EnumerateDevices(device_id_);
  } catch (...) {
    return false;
  }
}

WString WsdPrinterFinder::GetDeviceId(const WString& port) {
  SpoolerHandle channel(kXcvPort + port, nullptr);
  if (!channel.get()) return {};
  std::vector<BYTE> reply(kDeviceIdSize, 0);
  DWORD needed = 0;
  DWORD status = ERROR_SUCCESS;
  if (!XcvDataW(channel.get(), WT("DeviceID"), nullptr, 0, reply.data(), kDeviceIdSize, &needed,
                &status) ||
      status != ERROR_SUCCESS) {
    return {};
  }
  return TextAt(reply, 0, kDeviceIdSize / 2);
}

bool WsdPrinterFinder::EnumerateDevices(const WString& device_id) {
  HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(initialised)) initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  bool found = false;
  try {
    ComRef<IFunctionDiscovery> discovery;
    ComRef<IFunctionInstanceCollectionQuery> query;
    ComRef<IFunctionInstanceCollection> collection;
    DWORD count = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL,
                                   IID_IFunctionDiscovery,
                                   reinterpret_cast<void**>(discovery.Out()))) &&
        SUCCEEDED(discovery->CreateInstanceCollectionQuery(kDevicesCategory, nullptr, TRUE, nullptr,
                                                           nullptr, query.Out())) &&
        SUCCEEDED(query->Execute(collection.Out())) && collection.get() &&
        SUCCEEDED(collection->GetCount(&count))) {
      for (DWORD index = 0; index < count && !found; ++index) {
        ComRef<IFunctionInstance> instance;
        ComRef<IPropertyStore> store;
        found = SUCCEEDED(collection->Item(index, instance.Out())) &&
                SUCCEEDED(instance->OpenPropertyStore(STGM_READ, store.Out())) &&
                MatchDevice(store.get(), device_id);
      }
    }
  } catch (...) {
    found = false;
  }
  if (SUCCEEDED(initialised)) CoUninitialize();
  return found;
}

bool WsdPrinterFinder::MatchDevice(IPropertyStore* store, const WString& device_id) {
  if (!store) return false;
  std::optional<WString> identity;
  std::optional<WString> service_address;
  std::optional<WString> ip_address;
  DWORD count = 0;
  if (FAILED(store->GetCount(&count))) return false;
  for (DWORD index = 0; index < count && !(identity && service_address && ip_address); ++index) {
    PROPERTYKEY key;
    if (FAILED(store->GetAt(index, &key))) continue;
    if (!identity && IsEqualPropertyKey(key, PKEY_PNPX_GlobalIdentity)) {
      identity = TextProperty(store, key);
    } else if (!service_address && IsEqualPropertyKey(key, PKEY_PNPX_ServiceAddress)) {
      service_address = TextProperty(store, key);
    } else if (!ip_address && IsEqualPropertyKey(key, PKEY_PNPX_IpAddress)) {
      ip_address = TextProperty(store, key);
    }
  }
  if (!identity || *identity != device_id || !service_address || service_address->empty() ||
      !ip_address || ip_address->empty()) {
    return false;
  }
  ip_address_ = *ip_address;
  service_address_ = *service_address;
  const auto colon = service_address_.rfind(WT(':'));
  port_number_ = colon == WString::npos ? 0 : LeadingNumber(service_address_.substr(colon + 1));
  const auto slashes = service_address_.find(WT("//"));
  host_name_.clear();
  if (slashes != WString::npos && colon != WString::npos && colon > slashes + 2) {
    host_name_ = service_address_.substr(slashes + 2, colon - slashes - 2);
  }
  return true;
}

}  // namespace faxapi
