#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::kSampleDriverFolder;
using faxapi::testing::RunMachineTool;
using faxapi::testing::ScopedMachine;

std::u16string PrinterText(HANDLE printer, const char16_t* name) {
  DWORD type = 0;
  DWORD needed = 0;
  std::vector<WCHAR> text(64, 0);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type,
                      reinterpret_cast<BYTE*>(text.data()),
                      static_cast<DWORD>(text.size() * sizeof(WCHAR)), &needed) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return u"(none)";
  }
  return text.data();
}

std::u16string ConfigFile(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, block.data(), needed, &needed)) return u"(none)";
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(block.data());
  return info->pConfigFile ? info->pConfigFile : u"";
}

TEST(InstallSample, GivesAFaxPrinterOnTheSampleDriver) {
  ScopedMachine machine;
  fs::remove(machine.folder() / "machine.json");  // a fresh folder: not even a machine yet
  ASSERT_EQ(RunMachineTool({"install-sample", machine.folder().string()}), 0);
  ASSERT_EQ(
      RunMachineTool({"install-sample", machine.folder().string(), "--printer", "Second Fax"}), 0);

  for (const char16_t* name : {u"TOLVA FAX", u"Second Fax"}) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(name), &printer, nullptr));
    EXPECT_EQ(PrinterText(printer, u"common_scope::PDL"), u"TELDOC");
    EXPECT_EQ(PrinterText(printer, u"common_scope::PrinterDirectoryName"), name);
    EXPECT_EQ(PrinterText(printer, u"common_scope::PrinterModelName"), u"TOLVA FX-3000");
    EXPECT_EQ(ConfigFile(printer), std::u16string(kSampleDriverFolder) + u"tolvfxui.dll");
    ClosePrinter(printer);
  }
  HMODULE module = LoadLibraryW((std::u16string(kSampleDriverFolder) + u"tolvfxui.dll").c_str());
  EXPECT_NE(module, nullptr);
  if (module) FreeLibrary(module);
  for (const char* file :
       {"tolvfxcl.ini", "tolvfxdb.dll", "tolvfxdb.json", "tolvfxmd.cfz", "tolvfxti.dll"}) {
    EXPECT_TRUE(
        fs::is_regular_file(machine.drive_c() / "Windows/System32/spool/drivers/x64/3" / file))
        << file;
  }
}

TEST(InstallSample, RefusesBadInput) {
  ScopedMachine machine;
  const std::string dir = machine.folder().string();
  ASSERT_EQ(RunMachineTool({"install-sample", dir}), 0);
  EXPECT_EQ(RunMachineTool({"install-sample", dir}), 2);  // the printer exists already
  EXPECT_EQ(RunMachineTool({"install-sample", dir, "--printer", ""}), 2);
  EXPECT_EQ(RunMachineTool({"install-sample", dir, "--printer", "Other", "--from",
                            (machine.folder() / "nothing").string()}),
            2);
  EXPECT_EQ(RunMachineTool({"install-sample"}), 2);
}

}  // namespace
