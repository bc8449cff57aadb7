// IfxGetPrinterAddress on the sample printer, on each kind of port.
#include <faxapi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::AddPortMonitorPort;
using faxapi::testing::AddTcpPort;
using faxapi::testing::ScopedSearchFolders;
using faxapi::testing::TestMachine;

// Puts sample printers on different ports, opens a session by printer name and compares both the
// return code and the buffer of IfxGetPrinterAddress with fixed values. Buffers start out filled
// with x or "untouched", so a failing call that still writes is noticed as surely as a wrong
// address. GoogleTest builds a new fixture for each test, so machine_ exists before the body adds
// its ports and printers, and no test sees those of another.
class PrinterAddress : public ::testing::Test {
 protected:
  // The sample printer of this name on the port.
  static void SamplePrinter(const std::string& name, const std::string& port) {
    faxapi::testing::InstallSampleDriver(name, port);
  }

  TestMachine machine_;
};

TEST_F(PrinterAddress, CopiedOnlyWhenItFitsWithItsTerminator) {
  AddTcpPort("IP_192.168.0.20", "192.168.0.20");
  SamplePrinter("TOLVA FAX", "IP_192.168.0.20");
  IFXHANDLE handle = IfxOpenEx("TOLVA FAX");
  ASSERT_NE(handle, nullptr);
  const std::string address = "192.168.0.20";
  // The address has 12 characters, so 13 is the smallest size that also holds the terminator.
  for (const std::uint32_t size : {64u, 13u}) {
    std::vector<char> buffer(64, 'x');
    EXPECT_EQ(IfxGetPrinterAddress(handle, buffer.data(), size), 0) << size;
    std::vector<char> expected(64, 'x');
    // Zeros go over the first size bytes, then the address over those: with 13 a single zero is
    // left at index 12, with 64 there are 52.
    std::fill(expected.begin(), expected.begin() + size, '\0');
    std::memcpy(expected.data(), address.data(), address.size());
    EXPECT_EQ(buffer, expected) << size;  // the rest of size zero-filled, nothing beyond
  }
  // 12 would hold the characters but not the terminator; the call must then fail without leaving a
  // shortened address behind.
  for (const std::uint32_t size : {12u, 1u}) {
    std::vector<char> buffer(64, 'x');
    EXPECT_EQ(IfxGetPrinterAddress(handle, buffer.data(), size), -1) << size;
    EXPECT_EQ(buffer, std::vector<char>(64, 'x')) << size;
  }
  char buffer[16];
  // A null buffer or a size of 0 answers 2, distinct from the -1 of a buffer that is merely too
  // small.
  EXPECT_EQ(IfxGetPrinterAddress(handle, nullptr, sizeof buffer), 2);
  EXPECT_EQ(IfxGetPrinterAddress(handle, buffer, 0), 2);
  EXPECT_EQ(IfxClose(handle), 0);
}

TEST_F(PrinterAddress, EachKindOfPort) {
  AddTcpPort("IP_10.0.0.5", "10.0.0.5");
  AddPortMonitorPort("QSB_1", "172.16.0.9");
  SamplePrinter("Standard port", "IP_10.0.0.5");
  SamplePrinter("Port monitor", "QSB_1");  // through the installed QSBApi64.DLL
  SamplePrinter("Novell", "FILE:");
  // This printer shares FILE: with "File" below, so only this stored text can give it an address;
  // the answer drops the ":161".
  faxapi::testing::SetPrinterText(WT("Novell"), WT("NovellSNMPAddressAndPort"), WT("10.1.1.1:161"));
  SamplePrinter("File", "FILE:");
  struct Case {
    const char* printer;
    int code;
    std::string address;
  };
  const Case cases[] = {
      {"Standard port", 0, "10.0.0.5"},
      {"Port monitor", 0, "172.16.0.9"},
      {"Novell", 0, "10.1.1.1"},
      {"File", -1, "untouched"},
  };
  for (const auto& c : cases) {
    IFXHANDLE handle = IfxOpenEx(c.printer);
    ASSERT_NE(handle, nullptr) << c.printer;
    // Set anew for each printer, so an address left by the previous one cannot pass for this
    // one's.
    char buffer[32] = "untouched";
    EXPECT_EQ(IfxGetPrinterAddress(handle, buffer, sizeof buffer), c.code) << c.printer;
    EXPECT_EQ(std::string(buffer), c.address) << c.printer;
    EXPECT_EQ(IfxClose(handle), 0);
  }
}

// A web-services port's address is the one of the device that Function Discovery finds for it.
TEST_F(PrinterAddress, AWebServicesPortGivesItsDevicesAddress) {
  FAXAPI_SKIP_ON_WINE("Function Discovery is not registered");
  faxapi::testing::AddWebServicesPort("WSD-1", "urn:uuid:b1c2d3", "http://192.168.1.7:5357/b1c2d3",
                                      "192.168.1.7");
  SamplePrinter("Web services", "WSD-1");
  IFXHANDLE handle = IfxOpenEx("Web services");
  ASSERT_NE(handle, nullptr);
  char buffer[32] = "untouched";
  EXPECT_EQ(IfxGetPrinterAddress(handle, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "192.168.1.7");
  EXPECT_EQ(IfxClose(handle), 0);
}

// The port-monitor client is the system folder's: a copy that another user plants in the
// current folder or in a folder of PATH is never loaded.
TEST_F(PrinterAddress, ThePortMonitorClientComesFromTheSystemFolderOnly) {
  AddPortMonitorPort("QSB_1", "172.16.0.9");
  SamplePrinter("Port monitor", "QSB_1");
  const fs::path installed = faxapi::testing::HostPath(WT("C:\\Windows\\System32\\QSBApi64.DLL"));
  const fs::path kept = machine_.scratch() / "QSBApi64.DLL";
  // The file is moved, not copied: the system folder must lack it during the first call, and the
  // kept file serves both for planting and for putting it back.
  fs::rename(installed, kept);
  ScopedSearchFolders search(machine_.scratch() / "current", machine_.scratch() / "on path");
  for (const fs::path& folder : {machine_.scratch() / "current", machine_.scratch() / "on path"}) {
    fs::copy_file(kept, folder / "QSBApi64.DLL");
  }
  IFXHANDLE handle = IfxOpenEx("Port monitor");
  ASSERT_NE(handle, nullptr);
  char buffer[32] = "untouched";
  EXPECT_EQ(IfxGetPrinterAddress(handle, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "untouched");
  fs::rename(kept, installed);
  // The same handle succeeds once the file is back, so the earlier -1 came from its absence and
  // does not stick to the session.
  EXPECT_EQ(IfxGetPrinterAddress(handle, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "172.16.0.9");
  EXPECT_EQ(IfxClose(handle), 0);
}

}  // namespace
