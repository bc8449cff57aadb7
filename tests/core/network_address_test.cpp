#include "core/network_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "function_discovery_store.h"
#include "machine.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
namespace fs = std::filesystem;
namespace spooler = winapi_internal::spooler;
using testing::InstallPrinter;
using testing::RunMachineTool;
using testing::ScopedMachine;
using testing::SetPrinterText;

constexpr char kServiceAddress[] = "http://192.168.1.7:5357/b1c2d3";

// Printers on the kinds of ports the address comes from, set up as faxapi-machine does.
class NetworkAddress : public ::testing::Test {
 protected:
  std::string dir() const { return machine_.folder().string(); }

  void Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, dir());
    ASSERT_EQ(RunMachineTool(arguments), 0);
  }
  void Printer(const std::u16string& name, const std::u16string& port,
               const std::u16string& server = u"") {
    spooler::Printer printer;
    printer.name = name;
    printer.server = server;
    printer.driver = u"Tolva Fax";
    printer.port = port;
    InstallPrinter(printer);
  }
  // The port-monitor client found by its bare name, from the build's folder or a variant's.
  void InstallMonitorClient(const fs::path& folder = FAXAPI_SAMPLE_DRIVER_DIR) {
    const fs::path system = machine_.drive_c() / "Windows" / "System32";
    fs::create_directories(system);
    fs::copy_file(folder / "QSBApi64.DLL", system / "QSBApi64.DLL");
  }
  fs::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = machine_.folder() / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    return file;
  }

  ScopedMachine machine_;
};

TEST_F(NetworkAddress, EachKindOfPortAndTheOrderOfTheSources) {
  Tool({"add-port", "IP_10.0.0.5", "--tcp-host", "10.0.0.5"});
  Tool({"add-port", "IP_empty", "--tcp-host", ""});
  Tool({"add-port", "QSB_1", "--monitor-address", "172.16.0.9"});
  Tool({"add-port", "WSD-1", "--device-id", "urn:uuid:b1c2d3"});
  Tool({"add-port", "WSD-2", "--device-id", "URN:UUID:B1C2D3"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--ip-address", "192.168.1.7"});
  InstallMonitorClient();
  Printer(u"Tcp", u"IP_10.0.0.5");
  Printer(u"Tcp on a server", u"IP_10.0.0.5", u"\\\\printsrv");
  Printer(u"Tcp and Novell", u"IP_10.0.0.5");
  SetPrinterText(u"Tcp and Novell", u"NovellSNMPAddressAndPort", u"10.9.9.9:161");
  Printer(u"Empty host", u"IP_empty");
  SetPrinterText(u"Empty host", u"NovellSNMPAddressAndPort", u"10.0.0.6:161");
  Printer(u"Novell without port", u"FILE:");
  SetPrinterText(u"Novell without port", u"NovellSNMPAddressAndPort", u"fax.example");
  Printer(u"Monitor", u"QSB_1");
  Printer(u"Web services", u"WSD-1");
  Printer(u"Other identity", u"WSD-2");
  Printer(u"File", u"FILE:");
  Printer(u"Unknown port", u"LPT9:");
  const struct {
    std::u16string printer;
    std::u16string address;
  } cases[] = {
      {u"Tcp", u"10.0.0.5"},
      {u"Tcp on a server", u"10.0.0.5"},  // "\\printsrv\,XcvPort IP_10.0.0.5"
      {u"Tcp and Novell", u"10.0.0.5"},
      {u"Empty host", u"10.0.0.6"},
      {u"Novell without port", u"fax.example"},
      {u"Monitor", u"172.16.0.9"},
      {u"Web services", u"192.168.1.7"},
      {u"Other identity", u""},  // identities compare with case
      {u"File", u""},
      {u"Unknown port", u""},
      {u"No such printer", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePrinterAddress(c.printer), c.address) << winapi_internal::ToUtf8(c.printer);
  }
}

// A field that fills its place without a terminator ends at the place's end, not in the next
// field.
TEST_F(NetworkAddress, ConfigurationFieldsEndWithTheirPlace) {
  std::vector<std::uint8_t> reply(964, 0);
  for (std::size_t at = 144; at < 400; at += 2) reply[at] = at < 242 ? 'h' : 'c';
  Tool({"add-port", "IP_full", "--reply",
        "GetConfigInfo=" + WriteFile("reply.bin", reply).string()});
  EXPECT_EQ(PortConfig(u"IP_full", u"").GetHostAddress(), std::u16string(49, u'h'));
  EXPECT_EQ(PortConfig(u"IP_full", u"").GetSnmpCommunity(), std::u16string(33, u'c'));
  EXPECT_EQ(PortConfig(u"IP_missing", u"").GetHostAddress(), u"");
}

// The client's text counts only within its buffer, also when it leaves no terminator there.
TEST_F(NetworkAddress, PortMonitorClientWithoutTerminator) {
  Tool({"add-port", "QSB_1", "--monitor-address", "10.20.30.40"});
  Printer(u"Monitor", u"QSB_1");
  EXPECT_EQ(ResolvePrinterAddress(u"Monitor"), u"");  // no client installed
  InstallMonitorClient();
  EXPECT_EQ(ResolvePrinterAddress(u"Monitor"), u"10.20.30.40");
  // The client was freed after the call: the next call loads the file that is there now.
  fs::remove(machine_.drive_c() / "Windows" / "System32" / "QSBApi64.DLL");
  InstallMonitorClient(FAXAPI_PORT_MONITOR_VARIANTS_DIR);
  const std::u16string address = ResolvePrinterAddress(u"Monitor");
  ASSERT_EQ(address.size(), 512u);
  EXPECT_EQ(address.substr(0, 12), u"10.20.30.401");
}

// Devices are walked in order; only one with the port's identity, a service address and an IP
// address as text matches.
TEST_F(NetworkAddress, WebServicesDeviceNeedsItsIdentityAndBothAddresses) {
  Tool({"add-port", "WSD-1", "--device-id", "urn:uuid:b1c2d3"});
  Printer(u"Web services", u"WSD-1");
  Printer(u"File", u"FILE:");
  const std::string ip_key = winapi_internal::function_discovery::FormatGuid(FMTID_PNPX) + ",12297";
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", "",
        "--ip-address", "10.0.0.1"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--property-ui4", ip_key + "=5"});
  Tool({"add-device", "--global-identity", "urn:uuid:other", "--service-address", kServiceAddress,
        "--ip-address", "10.0.0.3"});
  Tool({"add-device", "--category", "Provider\\Microsoft.Base.PnP", "--global-identity",
        "urn:uuid:b1c2d3", "--service-address", kServiceAddress, "--ip-address", "10.0.0.4"});
  EXPECT_EQ(ResolvePrinterAddress(u"Web services"), u"");

  Tool({"add-device", "--property", ip_key + "=192.168.1.7", "--service-address", kServiceAddress,
        "--global-identity", "urn:uuid:b1c2d3"});
  WsdPrinterFinder finder(u"Web services");
  ASSERT_TRUE(finder.Find());
  EXPECT_EQ(finder.device_id(), u"urn:uuid:b1c2d3");
  EXPECT_EQ(finder.ip_address(), u"192.168.1.7");
  EXPECT_EQ(finder.service_address(), u"http://192.168.1.7:5357/b1c2d3");
  EXPECT_EQ(finder.port_number(), 5357u);
  EXPECT_EQ(finder.host_name(), u"192.168.1.7");
  EXPECT_FALSE(WsdPrinterFinder(u"File").Find());
  EXPECT_EQ(winapi_internal::function_discovery::LiveObjects(), 0);
}

// Each successful initialisation of the lookup is matched; a thread in the multithreaded model
// stays in it.
TEST_F(NetworkAddress, LookupLeavesTheThreadsApartmentAsItFoundIt) {
  Tool({"add-port", "WSD-1", "--device-id", "urn:uuid:b1c2d3"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--ip-address", "192.168.1.7"});
  Printer(u"Web services", u"WSD-1");
  EXPECT_EQ(ResolvePrinterAddress(u"Web services"), u"192.168.1.7");
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(ResolvePrinterAddress(u"Web services"), u"192.168.1.7");
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

TEST_F(NetworkAddress, SnmpCommunityOfTheStandardPortOnly) {
  Tool({"add-port", "IP_private", "--tcp-host", "10.0.0.5", "--snmp-community", "private"});
  Tool({"add-port", "IP_plain", "--tcp-host", "10.0.0.6"});
  Tool({"add-port", "IP_empty", "--tcp-host", "10.0.0.7", "--snmp-community", ""});
  Printer(u"Private", u"IP_private");
  Printer(u"Plain", u"IP_plain");
  Printer(u"Empty", u"IP_empty");
  Printer(u"File", u"FILE:");
  ModuleLock lock;
  const struct {
    std::u16string printer;
    std::u16string community;
  } cases[] = {
      {u"Private", u"private"}, {u"Plain", u"public"}, {u"Empty", u"public"}, {u"File", u"public"}};
  for (const auto& c : cases) {
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(c.printer.c_str()));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetPortSnmpCommunity(printer.get(), &lock), c.community)
        << winapi_internal::ToUtf8(c.printer);
  }
  EXPECT_EQ(GetPortSnmpCommunity(nullptr, &lock), u"public");
}

TEST(CompareVersions, DottedPiecesAsNumbers) {
  const struct {
    std::u16string a;
    std::u16string b;
    int result;
  } cases[] = {
      {u"1.2.10", u"1.2.9", 1},  {u"1.2.9", u"1.2.10", 3}, {u"2.0", u"2.0", 2},
      {u"2.0.", u"2.0", 2},      {u"1.2", u"1.2.0", 0},    {u"1.x", u"1.2", 0},
      {u"1..2", u"1.0.2", 0},    {u"1. 2", u"1.2", 0},     {u"", u"", 0},
      {u"9.x", u"1.x", 1},  // the first difference decides before the pieces that are no number
      {u"99999999999", u"1", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result)
        << winapi_internal::ToUtf8(c.a) << " " << winapi_internal::ToUtf8(c.b);
  }
}

}  // namespace
}  // namespace faxapi
