#include "core/driver_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/fax_api_error.h"
#include "core/module_ini.h"
#include "machine.h"
#include "spooler_store.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
namespace spooler = winapi_internal::spooler;
using testing::ScopedMachine;

// A copy of the sample configuration module at a Windows path of the machine.
void PlaceModule(const WString& windows_path) {
  const auto host = winapi_internal::MapPath(windows_path);
  fs::create_directories(host->parent_path());
  fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll", *host,
                fs::copy_options::skip_existing);
}

class DriverModuleTest : public ::testing::Test {
 protected:
  // A printer "Fax" whose driver's configuration file is config_file.
  std::unique_ptr<PrinterHandle> AddPrinter(const WString& config_file) {
    spooler::Driver driver;
    driver.name = WT("Sample");
    driver.config_file = config_file;
    EXPECT_TRUE(spooler::AddDriver(driver));
    if (!spooler::FindPrinter(WT("Fax"))) {
      spooler::Printer printer;
      printer.name = WT("Fax");
      printer.driver = WT("Sample");
      testing::InstallPrinter(printer);
    }
    return std::unique_ptr<PrinterHandle>(PrinterHandle::Create(WT("Fax")));
  }

  static bool Loaded(HMODULE module) {
    return GetProcAddress(module, "TolvaDriverVersion") != nullptr;
  }

  ScopedMachine machine_;
  ModuleLock lock_;
};

TEST_F(DriverModuleTest, LoadsTheConfigurationFileOnceAndFreesIt) {
  const WString path = WT("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tolvfxui.dll");
  PlaceModule(path);
  auto printer = AddPrinter(path);
  ASSERT_TRUE(printer);
  auto module =
      std::make_unique<DriverModule>(reinterpret_cast<HMODULE>(0x1234), &lock_, printer.get());
  EXPECT_EQ(module->GetOwnModule(), reinterpret_cast<HMODULE>(0x1234));
  const HMODULE config = module->GetConfigModule();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(ModuleFilePath(config), path);
  EXPECT_EQ(module->GetConfigModule(), config);
  module.reset();
  EXPECT_FALSE(Loaded(config));  // one reference, freed with the holder
}

TEST_F(DriverModuleTest, MissingModuleIsNoError) {
  auto printer = AddPrinter(WT("C:\\drv\\x64\\3\\none.dll"));
  DriverModule module(nullptr, &lock_, printer.get());
  EXPECT_EQ(module.GetConfigModule(), nullptr);
  PlaceModule(WT("C:\\drv\\x64\\3\\none.dll"));
  EXPECT_NE(module.GetConfigModule(), nullptr);  // tried again on the next use
}

TEST_F(DriverModuleTest, UnreadableDriverInformationThrows) {
  spooler::Printer orphan;
  orphan.name = WT("Orphan");
  orphan.driver = WT("Not Installed");
  testing::InstallPrinter(orphan);
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("Orphan")));
  ASSERT_TRUE(printer);
  for (PrinterHandle* handle : {printer.get(), static_cast<PrinterHandle*>(nullptr)}) {
    DriverModule module(nullptr, &lock_, handle);
    try {
      module.GetConfigModule();
      ADD_FAILURE() << "no error";
    } catch (const FaxAPIError& error) {
      EXPECT_EQ(error.code(), 19);
    }
  }
}

TEST_F(DriverModuleTest, ThirtyTwoBitLibraryTakesTheThirtyTwoBitDriverFolder) {
  struct Case {
    const WCHAR* own;
    const WCHAR* config;
    const WCHAR* loaded;
  };
  const Case cases[] = {
      {WT("faxapi.dll"), WT("C:\\sp\\x64\\3\\cfg.dll"), WT("C:\\sp\\x64\\3\\cfg.dll")},
      {WT("FAXAPI32.DLL"), WT("C:\\sp\\x64\\3\\cfg.dll"), WT("C:\\sp\\w32x86\\3\\cfg.dll")},
      {WT("faxapi32.dll"), WT("C:\\sp\\x64\\3\\sub\\3\\cfg.dll"), WT("C:\\sp\\w32x86\\3\\cfg.dll")},
      {WT("faxapi32.dll"), WT("C:\\sp\\x64\\cfg.dll"), WT("C:\\sp\\x64\\cfg.dll")},
      {WT("faxapi32.dll"), WT("C:\\sp\\3\\x64\\cfg.dll"), WT("C:\\sp\\3\\x64\\cfg.dll")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.config, c.config + std::char_traits<WCHAR>::length(c.config)));
    const WString own = WT("C:\\lib\\") + WString(c.own);
    PlaceModule(own);
    PlaceModule(c.config);
    PlaceModule(c.loaded);
    HMODULE own_module = LoadLibraryW(own.c_str());
    ASSERT_NE(own_module, nullptr);
    auto printer = AddPrinter(c.config);
    DriverModule module(own_module, &lock_, printer.get());
    const HMODULE config = module.GetConfigModule();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(ModuleFilePath(config), c.loaded);
    FreeLibrary(own_module);
  }
}

TEST(SampleDriverModule, InstalledPrinterLeadsToTheDriversFiles) {
  ScopedMachine machine;
  testing::InstallSampleDriver();
  ModuleLock lock;
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
  ASSERT_TRUE(printer);
  DriverModule module(nullptr, &lock, printer.get());
  const HMODULE config = module.GetConfigModule();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(ModuleFilePath(config), testing::kSampleConfigModule);
  const WString folder = testing::kSampleDriverFolder;
  EXPECT_EQ(GetConfiguredFilePath(config, kMetadataArchive), folder + WT("tolvfxmd.cfz"));
  EXPECT_EQ(ResolveIniPath(config, WT("CapsDB_DllName"), WT("common_scope")),
            folder + WT("tolvfxdb.dll"));
  EXPECT_EQ(GetPrinterDirectoryName(printer.get(), &lock), WT("TOLVA FAX"));
}

TEST(PrinterDirectoryName, IsThePrinterDataValue) {
  ScopedMachine machine;
  testing::AddFaxPrinter(WT("Fax"));
  testing::AddFaxPrinter(WT("Bare"));
  testing::SetPrinterText(WT("Fax"), WT("common_scope::PrinterDirectoryName"), WT("fax-dir"));
  ModuleLock lock;
  std::unique_ptr<PrinterHandle> fax(PrinterHandle::Create(WT("Fax")));
  std::unique_ptr<PrinterHandle> bare(PrinterHandle::Create(WT("Bare")));
  EXPECT_EQ(GetPrinterDirectoryName(fax.get(), &lock), WT("fax-dir"));
  EXPECT_EQ(GetPrinterDirectoryName(bare.get(), &lock), WT(""));
  EXPECT_EQ(GetPrinterDirectoryName(nullptr, &lock), WT(""));
}

}  // namespace
}  // namespace faxapi
