#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spooler_store.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {
namespace spooler = winapi_internal::spooler;
using faxapi::testing::MachineToolRun;
using faxapi::testing::RunMachineToolForOutput;
using faxapi::testing::ScopedMachine;

class MachineToolTest : public ::testing::Test {
 protected:
  std::string dir() const { return machine_.folder().string(); }
  void Run(const std::vector<std::string>& arguments) {
    const MachineToolRun result = RunMachineToolForOutput(arguments);
    ASSERT_EQ(result.code, 0) << result.output;
  }
  ScopedMachine machine_;
};

TEST_F(MachineToolTest, SetsTheSpoolerUpAsTheSpoolerCallsSeeIt) {
  const std::string binary = (machine_.folder() / "blob.bin").string();
  std::ofstream(binary, std::ios::binary) << std::string("\x01\x00\xff", 3);
  Run({"init", dir()});
  Run({"add-driver", dir(), "Tolva Fax", "--config-file", "C:\\drivers\\cfg.dll", "--version",
       "4"});
  Run({"add-port", dir(), "IP_10.0.0.5", "--tcp-host", "10.0.0.5", "--device-id", "urn:x"});
  Run({"add-printer", dir(), "\\\\srv\\Fax", "--driver", "Tolva Fax", "--port", "IP_10.0.0.5",
       "--server", "\\\\srv", "--share", "Fax"});
  Run({"set-data", dir(), "\\\\SRV\\fax", "common_scope::PDL", "--sz", "TELDOC"});
  Run({"set-data", dir(), "\\\\srv\\Fax", "--key", "dsspooler", "printerName", "--sz",
       "Fax \xE2\x82\xAC"});
  Run({"set-data", dir(), "\\\\srv\\Fax", "common_scope::Upgrade_Bidi_Worked", "--dword", "0x1"});
  Run({"set-data", dir(), "\\\\srv\\Fax", "ui_scope::Device_Settings", "--binary-file", binary});

  const auto printer = spooler::FindPrinter(u"\\\\srv\\Fax");
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->server, u"\\\\srv");
  EXPECT_EQ(printer->share, u"Fax");
  EXPECT_EQ(printer->attributes, PRINTER_ATTRIBUTE_NETWORK);
  EXPECT_EQ(spooler::FindDriver(u"tolva fax")->config_file, u"C:\\drivers\\cfg.dll");
  EXPECT_EQ(spooler::FindDriver(u"tolva fax")->version, 4u);
  const auto port = spooler::FindPort(u"IP_10.0.0.5");
  ASSERT_TRUE(port);
  const spooler::Bytes& config = port->replies.at(u"GetConfigInfo");
  ASSERT_EQ(config.size(), 964u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(config.data() + 144)), u"10.0.0.5");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(config.data() + 242)), u"public");
  EXPECT_EQ(port->replies.at(u"DeviceID"), spooler::TextBytes(u"urn:x"));

  const auto pdl = faxapi::testing::PrinterValue(u"\\\\srv\\Fax", u"common_scope::PDL");
  ASSERT_TRUE(pdl);
  EXPECT_EQ(pdl->type, REG_SZ);
  EXPECT_EQ(pdl->bytes, spooler::TextBytes(u"TELDOC"));
  EXPECT_EQ(faxapi::testing::PrinterValue(u"\\\\srv\\Fax", u"printerName", u"dsspooler")->bytes,
            spooler::TextBytes(u"Fax \u20ac"));
  const auto worked =
      faxapi::testing::PrinterValue(u"\\\\srv\\Fax", u"common_scope::Upgrade_Bidi_Worked");
  EXPECT_EQ(worked->type, REG_DWORD);
  EXPECT_EQ(worked->bytes, spooler::DwordBytes(1));
  const auto settings =
      faxapi::testing::PrinterValue(u"\\\\srv\\Fax", u"ui_scope::Device_Settings");
  EXPECT_EQ(settings->type, REG_BINARY);
  EXPECT_EQ(settings->bytes, (spooler::Bytes{1, 0, 0xff}));

  std::filesystem::create_directories(machine_.drive_c() / "ProgramData" / "TOLVA_DRV" /
                                      "Tolva Fax");
  std::ofstream(machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Tolva Fax" / "api_lock",
                std::ios::binary)
      << std::string("\x73\xda\x00\x00", 4);
  const MachineToolRun shown = RunMachineToolForOutput({"show", dir()});
  EXPECT_EQ(shown.code, 0);
  for (const char* expected :
       {"\\\\srv\\Fax", "PrinterDriverData\\common_scope::PDL = REG_SZ \"TELDOC\"",
        "dsspooler\\printerName = REG_SZ \"Fax \xE2\x82\xAC\"",
        "common_scope::Upgrade_Bidi_Worked = REG_DWORD 1", "XcvData GetConfigInfo: 964 bytes",
        "config file  C:\\drivers\\cfg.dll", "C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\api_lock",
        "4 bytes: 73 da 00 00 (int32 55923)"}) {
    EXPECT_NE(shown.output.find(expected), std::string::npos) << expected << "\n" << shown.output;
  }
}

TEST_F(MachineToolTest, ShowsPrintedJobsWithTheirEscapes) {
  faxapi::testing::AddFaxPrinter(u"Fax");
  HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
  const DOCINFOW info{sizeof(DOCINFOW), u"Note", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &info), 0);
  ExtEscape(dc, PASSTHROUGH, 4, "H\0i\0", 0, nullptr);
  EndDoc(dc);
  DeleteDC(dc);
  const MachineToolRun shown = RunMachineToolForOutput({"show", dir()});
  EXPECT_EQ(shown.code, 0);
  for (const char* expected :
       {"job 1 on Fax: \"Note\", ended",
        "escape 19 (PASSTHROUGH): 4 bytes, UTF-16 \"Hi\" without terminator"}) {
    EXPECT_NE(shown.output.find(expected), std::string::npos) << expected << "\n" << shown.output;
  }
}

TEST_F(MachineToolTest, ShowsRecordFilesAndInflatesCompressedOnes) {
  const auto folder = machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Fax";
  std::filesystem::create_directories(folder);
  const std::string text = "{\"a\":\"1\"}";
  std::string blob(4 + compressBound(text.size()), '\0');
  uLongf size = compressBound(text.size());
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(blob.data() + 4), &size,
                     reinterpret_cast<const Bytef*>(text.data()), text.size()),
            Z_OK);
  blob[0] = static_cast<char>(text.size());
  blob.resize(4 + size);
  std::ofstream(folder / "api_forced_setting", std::ios::binary) << blob;
  std::ofstream(folder / "api_lock", std::ios::binary) << std::string("\x01\x02\0\0", 4);
  // A stated length the stream does not fill is no compressed blob.
  blob[0] = static_cast<char>(text.size() + 1);
  std::ofstream(folder / "other", std::ios::binary) << blob;
  const MachineToolRun shown = RunMachineToolForOutput({"show", dir()});
  EXPECT_EQ(shown.code, 0);
  for (const std::string& expected :
       {"C:\\ProgramData\\TOLVA_DRV\\Fax\\api_forced_setting\n    " + std::to_string(blob.size()) +
            " bytes, compressed; inflated, 9 bytes:\n    " + text,
        std::string("4 bytes: 01 02 00 00 (int32 513)"),
        "C:\\ProgramData\\TOLVA_DRV\\Fax\\other\n    " + std::to_string(blob.size()) +
            " bytes: 0a"}) {
    EXPECT_NE(shown.output.find(expected), std::string::npos) << expected << "\n" << shown.output;
  }
}

TEST_F(MachineToolTest, BadInputFailsWithAMessage) {
  Run({"init", dir()});
  Run({"add-printer", dir(), "Fax", "--driver", "Tolva Fax"});
  const std::string missing = (machine_.folder() / "none").string();
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{}, "usage:"},
      {{"frobnicate", dir()}, "unknown command \"frobnicate\""},
      {{"show", missing}, "is not a machine folder"},
      {{"show"}, "DIR is missing"},
      {{"show", dir(), "extra"}, "unexpected argument \"extra\""},
      {{"add-printer", dir(), "Other"}, "--driver is missing"},
      {{"add-printer", dir(), "fax", "--driver", "D"}, "exists already"},
      {{"add-printer", dir(), "Other", "--driver", "D", "--attributes", "12x"}, "is not a number"},
      {{"add-printer", dir(), "Other", "--driver", "D", "--colour", "red"},
       "unknown option --colour"},
      {{"add-printer", dir(), "Other", "--driver"}, "--driver needs a value"},
      {{"set-data", dir(), "Missing", "v", "--sz", "x"}, "no printer named \"Missing\""},
      {{"set-data", dir(), "Fax", "v"}, "exactly one of --sz, --dword and --binary-file"},
      {{"set-data", dir(), "Fax", "v", "--sz", "a", "--dword", "1"}, "exactly one of"},
      {{"set-data", dir(), "Fax", "v", "--dword", "4294967296"}, "does not fit in 32 bits"},
      {{"set-data", dir(), "Fax", "v", "--binary-file", missing}, "cannot read"},
      {{"add-port", dir(), "P", "--snmp-community", "c"}, "--snmp-community needs --tcp-host"},
      {{"add-port", dir(), "P", "--reply", "nofile"}, "is not COMMAND=FILE"},
      {{"add-port", dir(), "P", "--tcp-host", std::string(49, '1')}, "longer than 48 characters"},
  };
  for (const Case& c : cases) {
    const MachineToolRun result = RunMachineToolForOutput(c.arguments);
    EXPECT_NE(result.code, 0) << c.message;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.message << "\n"
                                                                << result.output;
  }
  EXPECT_EQ(spooler::ListPrinters().size(), 1u);
  EXPECT_TRUE(spooler::ListPrinterValues(u"Fax").empty());
}

}  // namespace

namespace {

// The machine's "imagehlp.dll" finds no directory in the machine's ELF modules.
TEST_F(MachineToolTest, InitInstallsTheSystemModules) {
  Run({"init", dir()});
  const HMODULE imagehlp = LoadLibraryExW(u"imagehlp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  ASSERT_NE(imagehlp, nullptr);
  using Function = PVOID (*)(PVOID, BOOLEAN, USHORT, PULONG);
  const auto directory_entry = reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(imagehlp, "ImageDirectoryEntryToData")));
  ASSERT_NE(directory_entry, nullptr);
  ULONG size = 123;
  EXPECT_EQ(directory_entry(imagehlp, TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size), nullptr);
  EXPECT_EQ(size, 0u);
  FreeLibrary(imagehlp);
}

}  // namespace
