// The network address of the device behind a printer, from the standard TCP/IP port's
// configuration, the printer's Novell address, the maker's port-monitor client or the
// web-services device; the SNMP community of a standard TCP/IP port; dotted-version comparison.
// Nothing here throws to its caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"

namespace faxapi {

// The first address that one of the sources knows, tried in the order above; empty when none.
WString ResolvePrinterAddress(const WString& printer_name);

// The community of the printer's standard TCP/IP port; "public" for any other port, on any
// failure and for an empty community.
WString GetPortSnmpCommunity(PrinterHandle* printer, ModuleLock* module_lock);

// 0 when the two dotted versions cannot be compared (different piece counts, a piece that is
// not a number), 1 when a is greater, 2 when they are equal, 3 when a is smaller.
int CompareVersions(WStringView a, WStringView b);

// The port and server names of the printer's level-2 information (empty for null fields);
// false when the printer cannot be opened or read.
bool GetPortAndServer(const WString& printer_name, WString& port, WString& server);

// The configuration of one standard TCP/IP port, read through the port's transceive channel.
class PortConfig {
 public:
  // An empty server is the local spooler.
  PortConfig(WString port, WString server);
  ~PortConfig();
  PortConfig(const PortConfig&) = delete;
  PortConfig& operator=(const PortConfig&) = delete;

  // Empty when the port cannot be opened or does not answer "GetConfigInfo".
  WString GetHostAddress();
  WString GetSnmpCommunity();

 private:
  // The NUL-terminated text of units units at offset of the configuration reply.
  WString ReadField(std::size_t offset, std::size_t units);
  void Open();
  void Close();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  WString port_;
  WString server_;
};

// The web-services device of a printer: the Function Discovery device whose global identity is
// the device identifier of the printer's port.
class WsdPrinterFinder {
 public:
  explicit WsdPrinterFinder(WString printer_name);
  virtual ~WsdPrinterFinder() = default;
  WsdPrinterFinder(const WsdPrinterFinder&) = delete;
  WsdPrinterFinder& operator=(const WsdPrinterFinder&) = delete;

  // Whether the device was found; its addresses are kept.
  virtual bool Find();
  // The port's answer to "DeviceID"; empty when it has none.
  virtual WString GetDeviceId(const WString& port);
  // Walks the devices of "Layered\Microsoft.Base.Devices" until one matches.
  virtual bool EnumerateDevices(const WString& device_id);
  // Whether the store's global identity is device_id (exactly) with a service address and an
  // IP address; a match keeps them, the port number and the host.
  virtual bool MatchDevice(IPropertyStore* store, const WString& device_id);

  const WString& device_id() const { return device_id_; }
  const WString& service_address() const { return service_address_; }
  const WString& ip_address() const { return ip_address_; }
  std::uint32_t port_number() const { return port_number_; }
  const WString& host_name() const { return host_name_; }

 private:
  WString printer_name_;
  WString device_id_;
  WString service_address_;
  WString ip_address_;
  std::uint32_t port_number_ = 0;
  WString host_name_;
};

}  // namespace faxapi
