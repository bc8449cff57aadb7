/*
 * Sets up ports, devices and printers on a ScopedMachine and checks which network address is found
 * for each printer. The address can come from the standard TCP port's configuration, a Novell text
 * stored with the printer, the port monitor's client DLL or a web services device with the port's
 * identity. Ports and devices are added through the machine tool and printers through the spooler,
 * before ResolvePrinterAddress is asked. Further tests cover the port's SNMP community and the
 * comparison of dotted versions.
 */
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

  // The machine's folder goes in right after the command, so {"add-port", "QSB_1"} runs as
  // add-port, folder, QSB_1. The list must therefore hold at least the command.
  void Tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin() + 1, dir());
    // Inside a helper, a failed ASSERT returns only from the helper; the failure is recorded and
    // the test goes on.
    ASSERT_EQ(RunMachineTool(arguments), 0);
  }
  void Printer(const WString& name, const WString& port, const WString& server = WT("")) {
    spooler::Printer printer;
    printer.name = name;
    printer.server = server;
    printer.driver = WT("Tolva Fax");
    printer.port = port;
    InstallPrinter(printer);
  }
  // The port-monitor client found by its bare name, from the build's folder or a variant's.
  void InstallMonitorClient(const fs::path& folder = FAXAPI_SAMPLE_DRIVER_DIR) {
    const fs::path system = machine_.drive_c() / "Windows" / "System32";
    fs::create_directories(system);
    // copy_file throws when the target exists, so a test that swaps the client has to remove the
    // old one first.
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
  // Differs from the device's identity below only in case, which is enough for no match.
  Tool({"add-port", "WSD-2", "--device-id", "URN:UUID:B1C2D3"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--ip-address", "192.168.1.7"});
  InstallMonitorClient();
  Printer(WT("Tcp"), WT("IP_10.0.0.5"));
  Printer(WT("Tcp on a server"), WT("IP_10.0.0.5"), WT("\\\\printsrv"));
  Printer(WT("Tcp and Novell"), WT("IP_10.0.0.5"));
  // The TCP port has a host of its own, and that one wins over this text.
  SetPrinterText(WT("Tcp and Novell"), WT("NovellSNMPAddressAndPort"), WT("10.9.9.9:161"));
  Printer(WT("Empty host"), WT("IP_empty"));
  SetPrinterText(WT("Empty host"), WT("NovellSNMPAddressAndPort"), WT("10.0.0.6:161"));
  Printer(WT("Novell without port"), WT("FILE:"));
  // Without a colon the whole text is the address.
  SetPrinterText(WT("Novell without port"), WT("NovellSNMPAddressAndPort"), WT("fax.example"));
  Printer(WT("Monitor"), WT("QSB_1"));
  Printer(WT("Web services"), WT("WSD-1"));
  Printer(WT("Other identity"), WT("WSD-2"));
  Printer(WT("File"), WT("FILE:"));
  Printer(WT("Unknown port"), WT("LPT9:"));
  const struct {
    WString printer;
    WString address;
  } cases[] = {
      {WT("Tcp"), WT("10.0.0.5")},
      {WT("Tcp on a server"), WT("10.0.0.5")},  // "\\printsrv\,XcvPort IP_10.0.0.5"
      {WT("Tcp and Novell"), WT("10.0.0.5")},
      {WT("Empty host"), WT("10.0.0.6")},
      {WT("Novell without port"), WT("fax.example")},
      {WT("Monitor"), WT("172.16.0.9")},
      {WT("Web services"), WT("192.168.1.7")},
      {WT("Other identity"), WT("")},  // identities compare with case
      {WT("File"), WT("")},
      {WT("Unknown port"), WT("")},
      {WT("No such printer"), WT("")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePrinterAddress(c.printer), c.address) << winapi_internal::ToUtf8(c.printer);
  }
}

// A field that fills its place without a terminator ends at the place's end, not in the next
// field.
TEST_F(NetworkAddress, ConfigurationFieldsEndWithTheirPlace) {
  std::vector<std::uint8_t> reply(964, 0);
  // Sets the low byte of each two-byte unit and leaves the high byte 0, which gives UTF-16 text
  // with no terminator from byte 144 up to 400.
  for (std::size_t at = 144; at < 400; at += 2) reply[at] = at < 242 ? 'h' : 'c';
  Tool({"add-port", "IP_full", "--reply",
        "GetConfigInfo=" + WriteFile("reply.bin", reply).string()});
  // The host's place runs from byte 144 to 242, which is 98 bytes or 49 units.
  EXPECT_EQ(PortConfig(WT("IP_full"), WT("")).GetHostAddress(), WString(49, WT('h')));
  // The community stops after 33 units, at byte 308, although the same letter goes on to byte 400.
  EXPECT_EQ(PortConfig(WT("IP_full"), WT("")).GetSnmpCommunity(), WString(33, WT('c')));
  EXPECT_EQ(PortConfig(WT("IP_missing"), WT("")).GetHostAddress(), WT(""));
}

// The client's text counts only within its buffer, also when it leaves no terminator there.
TEST_F(NetworkAddress, PortMonitorClientWithoutTerminator) {
  Tool({"add-port", "QSB_1", "--monitor-address", "10.20.30.40"});
  Printer(WT("Monitor"), WT("QSB_1"));
  // A missing client DLL gives no address, not an error.
  EXPECT_EQ(ResolvePrinterAddress(WT("Monitor")), WT(""));  // no client installed
  InstallMonitorClient();
  EXPECT_EQ(ResolvePrinterAddress(WT("Monitor")), WT("10.20.30.40"));
  // The client was freed after the call: the next call loads the file that is there now.
  fs::remove(machine_.drive_c() / "Windows" / "System32" / "QSBApi64.DLL");
  InstallMonitorClient(FAXAPI_PORT_MONITOR_VARIANTS_DIR);
  const WString address = ResolvePrinterAddress(WT("Monitor"));
  // This client leaves no terminator, so the text ends only after 512 units.
  ASSERT_EQ(address.size(), 512u);
  // The address has 11 characters; the 1 right behind it shows that no terminator follows.
  EXPECT_EQ(address.substr(0, 12), WT("10.20.30.401"));
}

// Devices are walked in order; only one with the port's identity, a service address and an IP
// address as text matches.
TEST_F(NetworkAddress, WebServicesDeviceNeedsItsIdentityAndBothAddresses) {
  Tool({"add-port", "WSD-1", "--device-id", "urn:uuid:b1c2d3"});
  Printer(WT("Web services"), WT("WSD-1"));
  Printer(WT("File"), WT("FILE:"));
  // Names the IP address property as text: its format identifier, a comma and the property's
  // number.
  const std::string ip_key = winapi_internal::function_discovery::FormatGuid(FMTID_PNPX) + ",12297";
  // This and the next three devices each miss in one point: an empty service address, an IP
  // address stored as a number, another identity, and another category.
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", "",
        "--ip-address", "10.0.0.1"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--property-ui4", ip_key + "=5"});
  Tool({"add-device", "--global-identity", "urn:uuid:other", "--service-address", kServiceAddress,
        "--ip-address", "10.0.0.3"});
  Tool({"add-device", "--category", "Provider\\Microsoft.Base.PnP", "--global-identity",
        "urn:uuid:b1c2d3", "--service-address", kServiceAddress, "--ip-address", "10.0.0.4"});
  EXPECT_EQ(ResolvePrinterAddress(WT("Web services")), WT(""));

  // Stands behind the four that do not match, so the search has to go on past them. Its properties
  // are also given in another order.
  Tool({"add-device", "--property", ip_key + "=192.168.1.7", "--service-address", kServiceAddress,
        "--global-identity", "urn:uuid:b1c2d3"});
  WsdPrinterFinder finder(WT("Web services"));
  ASSERT_TRUE(finder.Find());
  EXPECT_EQ(finder.device_id(), WT("urn:uuid:b1c2d3"));
  EXPECT_EQ(finder.ip_address(), WT("192.168.1.7"));
  EXPECT_EQ(finder.service_address(), WT("http://192.168.1.7:5357/b1c2d3"));
  // Port and host name are taken out of the service address, not out of the IP address property.
  EXPECT_EQ(finder.port_number(), 5357u);
  EXPECT_EQ(finder.host_name(), WT("192.168.1.7"));
  EXPECT_FALSE(WsdPrinterFinder(WT("File")).Find());
  // The finder is still alive here, so this also shows that it keeps no discovery object after
  // Find().
  EXPECT_EQ(winapi_internal::function_discovery::LiveObjects(), 0);
}

// Each successful initialisation of the lookup is matched; a thread in the multithreaded model
// stays in it.
TEST_F(NetworkAddress, LookupLeavesTheThreadsApartmentAsItFoundIt) {
  Tool({"add-port", "WSD-1", "--device-id", "urn:uuid:b1c2d3"});
  Tool({"add-device", "--global-identity", "urn:uuid:b1c2d3", "--service-address", kServiceAddress,
        "--ip-address", "192.168.1.7"});
  Printer(WT("Web services"), WT("WSD-1"));
  EXPECT_EQ(ResolvePrinterAddress(WT("Web services")), WT("192.168.1.7"));
  // S_OK means the thread was not initialised any more. Had the lookup left its own initialisation
  // behind, this would be S_FALSE or RPC_E_CHANGED_MODE.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(ResolvePrinterAddress(WT("Web services")), WT("192.168.1.7"));
  // The refusal proves that the thread is still multithreaded; one CoUninitialize too many in the
  // lookup would have ended that. A refused call needs no CoUninitialize, so the single one below
  // matches the first call.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  CoUninitialize();
}

TEST_F(NetworkAddress, SnmpCommunityOfTheStandardPortOnly) {
  Tool({"add-port", "IP_private", "--tcp-host", "10.0.0.5", "--snmp-community", "private"});
  Tool({"add-port", "IP_plain", "--tcp-host", "10.0.0.6"});
  Tool({"add-port", "IP_empty", "--tcp-host", "10.0.0.7", "--snmp-community", ""});
  Printer(WT("Private"), WT("IP_private"));
  Printer(WT("Plain"), WT("IP_plain"));
  Printer(WT("Empty"), WT("IP_empty"));
  Printer(WT("File"), WT("FILE:"));
  ModuleLock lock;
  const struct {
    WString printer;
    // An empty community and a port that is no standard TCP port both fall back to public, as does
    // a null printer further down.
    WString community;
  } cases[] = {{WT("Private"), WT("private")},
               {WT("Plain"), WT("public")},
               {WT("Empty"), WT("public")},
               {WT("File"), WT("public")}};
  for (const auto& c : cases) {
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(c.printer.c_str()));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetPortSnmpCommunity(printer.get(), &lock), c.community)
        << winapi_internal::ToUtf8(c.printer);
  }
  EXPECT_EQ(GetPortSnmpCommunity(nullptr, &lock), WT("public"));
}

TEST(CompareVersions, DottedPiecesAsNumbers) {
  const struct {
    WString a;
    WString b;
    // 1 means a is greater, 3 that b is, 2 that they are equal, and 0 that they cannot be
    // compared. Pieces count as numbers, so 1.2.10 beats 1.2.9, which a comparison as text would
    // reverse. One trailing dot is ignored, but a differing number of pieces, an empty piece, a
    // space or a number too large gives 0.
    int result;
  } cases[] = {
      {WT("1.2.10"), WT("1.2.9"), 1},  {WT("1.2.9"), WT("1.2.10"), 3}, {WT("2.0"), WT("2.0"), 2},
      {WT("2.0."), WT("2.0"), 2},      {WT("1.2"), WT("1.2.0"), 0},    {WT("1.x"), WT("1.2"), 0},
      {WT("1..2"), WT("1.0.2"), 0},    {WT("1. 2"), WT("1.2"), 0},     {WT(""), WT(""), 0},
      {WT("9.x"), WT("1.x"), 1},  // the first difference decides before the pieces that are no
                                  // number
      {WT("99999999999"), WT("1"), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.result)
        << winapi_internal::ToUtf8(c.a) << " " << winapi_internal::ToUtf8(c.b);
  }
}

}  // namespace
}  // namespace faxapi
