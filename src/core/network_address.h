// The network address of the device behind a printer, from the standard TCP/IP port's
// configuration, the printer's Novell address, the maker's port-monitor client or the
// web-services device; the SNMP community of a standard TCP/IP port; dotted-version comparison.
// Nothing here throws to its caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "api/module_lock.h"
#include "core/printer_handle.h"

namespace faxapi {

// The first address that one of the sources knows, tried in the order above; empty when none.
std::u16string ResolvePrinterAddress(const std::u16string& printer_name);

// The community of the printer's standard TCP/IP port; "public" for any other port, on any
// failure and for an empty community.
std::u16string GetPortSnmpCommunity(PrinterHandle* printer, ModuleLock* module_lock);

// 0 when the two dotted versions cannot be compared (different piece counts, a piece that is
// not a number), 1 when a is greater, 2 when they are equal, 3 when a is smaller.
int CompareVersions(std::u16string_view a, std::u16string_view b);

// The port and server names of the printer's level-2 information (empty for null fields);
// false when the printer cannot be opened or read.
bool GetPortAndServer(const std::u16string& printer_name, std::u16string& port,
                      std::u16string& server);

// The configuration of one standard TCP/IP port, read through the port's transceive channel.
class PortConfig {
 public:
  // An empty server is the local spooler.
  PortConfig(std::u16string port, std::u16string server);
  ~PortConfig();
  PortConfig(const PortConfig&) = delete;
  PortConfig& operator=(const PortConfig&) = delete;

  // Empty when the port cannot be opened or does not answer "GetConfigInfo".
  std::u16string GetHostAddress();
  std::u16string GetSnmpCommunity();

 private:
  // The NUL-terminated text of units units at offset of the configuration reply.
  std::u16string ReadField(std::size_t offset, std::size_t units);
  void Open();
  void Close();

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::u16string port_;
  std::u16string server_;
};

// The web-services device of a printer: the Function Discovery device whose global identity is
// the device identifier of the printer's port.
class WsdPrinterFinder {
 public:
  explicit WsdPrinterFinder(std::u16string printer_name);
  virtual ~WsdPrinterFinder() = default;
  WsdPrinterFinder(const WsdPrinterFinder&) = delete;
  WsdPrinterFinder& operator=(const WsdPrinterFinder&) = delete;

  // Whether the device was found; its addresses are kept.
  virtual bool Find();
  // The port's answer to "DeviceID"; empty when it has none.
  virtual std::u16string GetDeviceId(const std::u16string& port);
  // Walks the devices of "Layered\Microsoft.Base.Devices" until one matches.
  virtual bool EnumerateDevices(const std::u16string& device_id);
  // Whether the store's global identity is device_id (exactly) with a service address and an
  // IP address; a match keeps them, the port number and the host.
  virtual bool MatchDevice(IPropertyStore* store, const std::u16string& device_id);

  const std::u16string& device_id() const { return device_id_; }
  const std::u16string& service_address() const { return service_address_; }
  const std::u16string& ip_address() const { return ip_address_; }
  std::uint32_t port_number() const { return port_number_; }
  const std::u16string& host_name() const { return host_name_; }

 private:
  std::u16string printer_name_;
  std::u16string device_id_;
  std::u16string service_address_;
  std::u16string ip_address_;
  std::uint32_t port_number_ = 0;
  std::u16string host_name_;
};

}  // namespace faxapi
