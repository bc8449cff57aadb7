// A driver in C:\Drv whose ini file names a metadata archive and a plug-in repository that the
// test writes, and the printer "Fax" on it, for the tests of the plug-in extraction cache and the
// hook modules.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/metadata.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "support/printers.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi::testing {

class HookFixture : public ::testing::Test {
 protected:
  static inline const std::filesystem::path kSampleDriverDir = FAXAPI_SAMPLE_DRIVER_DIR;
  static inline const std::filesystem::path kUiEventPlugin = FAXAPI_UI_EVENT_PLUGIN;

  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(DriverFolder());
    fs::copy_file(kSampleDriverDir / "tolvfxui.dll", DriverFolder() / "tolvfxui.dll");
    std::ofstream(DriverFolder() / "tolvfxcl.ini")
        << "[common_scope]\nArchive_FileName=md.cfz\nPlugin_Repository_Filename=pl.dlz\n";
    config_ = LoadLibraryExW(WT("C:\\Drv\\tolvfxui.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(config_);
    AddFaxPrinter(WT("Fax"));
    SetPrinterText(WT("Fax"), WT("common_scope::PrinterDirectoryName"), WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    ASSERT_TRUE(printer_);
  }
  void TearDown() override {
    printer_.reset();
    if (config_) FreeLibrary(config_);
  }

  std::filesystem::path DriverFolder() const { return machine_.drive_c() / "Drv"; }
  std::filesystem::path CommonFolder() const {
    return machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Tolva Fax" / "_common";
  }
  std::filesystem::path ExtractionFolder() const { return CommonFolder() / "dlz"; }

  // The metadata archive with the hook-module list's text.
  void WriteHookModules(const std::string& text) const {
    WriteTestArchive(DriverFolder() / "md.cfz",
                     {ArchiveFile("metadata/config/hookmodules.json", text)});
  }
  void WriteRepository(const std::vector<TestArchiveEntry>& entries) const {
    WriteTestArchive(DriverFolder() / "pl.dlz", entries);
  }
  // The sample "uievent" plug-in under the entry name.
  static TestArchiveEntry PluginEntry(std::string name) {
    std::ifstream in(kUiEventPlugin, std::ios::binary);
    return ArchiveFile(std::move(name), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  static std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScopedMachine machine_;
  HMODULE config_ = nullptr;
  ModuleLock lock_;
  MetaDataOptions options_{MetaDataOptions::kSessionFlags};
  std::unique_ptr<PrinterHandle> printer_;
};

}  // namespace faxapi::testing
