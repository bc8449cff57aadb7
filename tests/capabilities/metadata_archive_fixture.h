// A machine with the sample configuration module in C:\Drv, an ini file naming the metadata
// archive "C:\Drv\meta.cfz" written by the test, and the fax printer "Fax", for the tests of the
// metadata databases.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/metadata_archive.h"
#include "core/locked_file.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "support/printers.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi::testing {

class MetadataArchiveFixture : public ::testing::Test {
 protected:
  static constexpr WCHAR kPrinterName[] = WT("Fax");
  static constexpr WCHAR kArchive[] = WT("C:\\Drv\\meta.cfz");

  // The configuration module and its ini file, and the printer "Fax" without a device mode.
  void Install() {
    namespace fs = std::filesystem;
    const fs::path folder = machine_.drive_c() / "Drv";
    fs::create_directories(folder);
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll", folder / "tolvfxui.dll");
    std::ofstream(folder / "tolvfxcl.ini") << "[common_scope]\nArchive_FileName=meta.cfz\n";
    config_ = LoadLibraryExW(WT("C:\\Drv\\tolvfxui.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(config_);
    AddFaxPrinter(kPrinterName);
    SetPrinterText(kPrinterName, WT("common_scope::PrinterDirectoryName"), WT("Fax"));
    printer_.reset(PrinterHandle::Create(kPrinterName));
    ASSERT_TRUE(printer_);
  }

  // Another printer on the fax driver with the device mode given (none when empty).
  static std::unique_ptr<PrinterHandle> AddPrinter(const WString& name,
                                                   const std::vector<std::uint8_t>& device_mode) {
    winapi_internal::spooler::Printer printer;
    printer.name = name;
    printer.driver = kFaxDriverName;
    printer.port = WT("FILE:");
    printer.device_mode = device_mode;
    InstallPrinter(printer);
    return std::unique_ptr<PrinterHandle>(PrinterHandle::Create(name.c_str()));
  }

  void SetUp() override { Install(); }

  void TearDown() override {
    printer_.reset();
    if (config_) FreeLibrary(config_);
  }

  // Writes the archive anew, with the file time given: a rewrite needs another time, or the
  // layer keeps the index of the former archive.
  void WriteArchive(const std::vector<TestArchiveEntry>& entries,
                    const DateTimeStamp& time = {2021, 3, 4, 5, 6, 7}) {
    WriteTestArchive(machine_.drive_c() / "Drv" / "meta.cfz", entries);
    ASSERT_TRUE(LockedSetFileStamp(kArchive, time));
  }
  DateTimeStamp ArchiveTime() { return LockedGetFileStamp(kArchive); }
  WString CommonFolder() { return DriverCommonFolder(printer_.get()); }

  ScopedMachine machine_;
  HMODULE config_ = nullptr;
  ModuleLock lock_;
  std::unique_ptr<PrinterHandle> printer_;
};

}  // namespace faxapi::testing
