// A machine with a printer on a driver whose ini file names a given capabilities module, for the
// tests of the wrapper and the metadata accessor.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capabilities/capsdb_dll.h"
#include "capabilities/metadata.h"
#include "capsdb-probe/capsdb_probe.h"
#include "capsdb/sample_capsdb_counts.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi::testing {

inline const std::filesystem::path kSampleDriver = FAXAPI_SAMPLE_DRIVER_DIR;
inline const std::filesystem::path kCapsDBVariants = FAXAPI_CAPSDB_VARIANTS_DIR;
inline const std::filesystem::path kCapsDBProbe = FAXAPI_CAPSDB_PROBE;
inline constexpr WCHAR kInstalledCapsDB[] = WT("C:\\Drv\\tolvfxdb.dll");
inline constexpr WCHAR kPrinter[] = WT("Fax");
inline constexpr WCHAR kModel[] = WT("TOLVA FX-3000");

// A module's text for comparisons; "(null)" for none.
inline WString Text(const WCHAR* text) { return text ? text : WT("(null)"); }

class CapsDBFixture : public ::testing::Test {
 protected:
  // The configuration module and its ini file in C:\Drv with the module as "tolvfxdb.dll", and
  // the printer "Fax" with the model name given (none when null).
  void Install(const std::filesystem::path& capsdb, const WCHAR* model = kModel) {
    namespace fs = std::filesystem;
    const fs::path folder = machine_.drive_c() / "Drv";
    fs::create_directories(folder);
    fs::copy_file(kSampleDriver / "tolvfxui.dll", folder / "tolvfxui.dll");
    fs::copy_file(kSampleDriver / "tolvfxdb.json", folder / "tolvfxdb.json");
    fs::copy_file(capsdb, folder / "tolvfxdb.dll");
    std::ofstream(folder / "tolvfxcl.ini") << "[common_scope]\nCapsDB_DllName=tolvfxdb.dll\n";
    config_ = LoadLibraryExW(WT("C:\\Drv\\tolvfxui.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(config_);
    AddFaxPrinter(kPrinter);
    if (model) SetPrinterText(kPrinter, WT("common_scope::PrinterModelName"), model);
    printer_.reset(PrinterHandle::Create(kPrinter));
    ASSERT_TRUE(printer_);
  }

  void TearDown() override {
    printer_.reset();
    if (config_) FreeLibrary(config_);
  }

  // An export of the installed capabilities module while it is loaded; null otherwise.
  static FARPROC InstalledExport(const char* name) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kInstalledCapsDB,
                            &module)) {
      return nullptr;
    }
    return GetProcAddress(module, name);
  }
  static bool CapsDBLoaded() { return InstalledExport("CDB_CreateObject") != nullptr; }
  // The probe's record; the probe must be loaded.
  static ProbeState& Probe() {
    auto state = reinterpret_cast<Probe_State_F>(
        reinterpret_cast<void (*)()>(InstalledExport("Probe_State")));
    if (!state) throw std::runtime_error("the probe is not loaded");
    return *state();
  }
  // The sample module's counts; the sample must be loaded.
  static SampleCDB_Counts SampleCounts() {
    auto get = reinterpret_cast<SampleCDB_GetCounts_F>(
        reinterpret_cast<void (*)()>(InstalledExport("SampleCDB_GetCounts")));
    if (!get) throw std::runtime_error("the sample module is not loaded");
    SampleCDB_Counts counts{};
    get(&counts);
    return counts;
  }

  ScopedMachine machine_;
  HMODULE config_ = nullptr;
  ModuleLock lock_;
  MetaDataOptions options_{MetaDataOptions::kSessionFlags};
  std::unique_ptr<PrinterHandle> printer_;
};

// The shipped sample module installed, and a binder of the test's own over it.
class SampleCapsDBFixture : public CapsDBFixture {
 protected:
  void SetUp() override {
    Install(kSampleDriver / "tolvfxdb.dll");
    binder_.reset(CapsDBBinder::Create(config_));
    ASSERT_TRUE(binder_);
  }
  void TearDown() override {
    binder_.reset();
    CapsDBFixture::TearDown();
  }
  std::unique_ptr<CapsDBDll> binder_;
};

}  // namespace faxapi::testing
