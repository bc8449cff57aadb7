// The helpers through which tests change the installed sample capabilities module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "capabilities/capsdb_module.h"
#include "support/sample_capsdb.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using faxapi::testing::CapsDBComplaints;
using faxapi::testing::InstallCapsDBDescription;
using faxapi::testing::InstallCapsDBVariant;
using faxapi::testing::InstalledCapsDBCounts;
using faxapi::testing::kSampleDriverFolder;
using faxapi::testing::ScopedMachine;
using ::testing::HasSubstr;

// F has to match the export's real signature, because nothing checks the cast. The step through
// void (*)() is there since compilers warn about a direct cast between unrelated function pointer
// types. A missing export comes back as a null pointer.
template <typename F>
F Find(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const WString kModule = WString(kSampleDriverFolder) + WT("tolvfxdb.dll");

TEST(SampleCapsDBSupport, ChangesTheInstalledModuleAndReadsItsCounts) {
  ScopedMachine machine;
  faxapi::testing::InstallSampleDriver();
  Json::Value description = faxapi::testing::ShippedCapsDBDescription();
  // JsonCpp creates missing members on the way, so these lines add a model Tiny beside the shipped
  // ones.
  description["default_model"] = "Tiny";
  description["models"]["Tiny"]["items"]["x"]["kind"] = "string";
  description["models"]["Tiny"]["items"]["x"]["max"] = 1;
  InstallCapsDBDescription(description);
  // Both installs come before the load, so the module that gets loaded is the variant with the new
  // description.
  InstallCapsDBVariant("tolvfxdb_no_multi_values.dll");

  EXPECT_EQ(InstalledCapsDBCounts().texts_handed_out, 0u);  // not loaded
  HMODULE module = LoadLibraryExW(kModule.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_TRUE(module);
  // The absent export is the sign that the variant took the module's place.
  EXPECT_EQ(GetProcAddress(module, "CDB_SetMultiItemCurrentValue"), nullptr);
  auto create = Find<CDB_CreateObject_F>(module, "CDB_CreateObject");
  auto model_name = Find<CDB_GetModelName_F>(module, "CDB_GetModelName");
  auto release_object = Find<CDB_ReleaseObject_F>(module, "CDB_ReleaseObject");
  // With an empty first argument the object takes default_model, which is why Tiny shows up below.
  CDBHandle object = create(WT(""), nullptr, nullptr, WT("user"), 0, 0, nullptr);
  ASSERT_TRUE(object);
  EXPECT_EQ(WString(model_name(object)), WT("Tiny"));  // not released on purpose
  release_object(object);
  // Releasing the object does not count as releasing the text it handed out, so the counts are 1
  // and 0.
  EXPECT_EQ(InstalledCapsDBCounts().texts_handed_out, 1u);
  EXPECT_EQ(InstalledCapsDBCounts().texts_released, 0u);
  EXPECT_EQ(CapsDBComplaints(), "");
  // The text still held becomes a complaint when the module unloads, so the log is checked on both
  // sides of this call.
  FreeLibrary(module);
  EXPECT_THAT(CapsDBComplaints(), HasSubstr("unloaded with 1 texts"));
}

TEST(SampleCapsDBSupport, DeviceValuesArePrinterData) {
  ScopedMachine machine;
  faxapi::testing::InstallSampleDriver("Fax");
  faxapi::testing::SetCapsDBDeviceValue(WT("Fax"), WT("maxaddress"), WT("7"));
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(WT("Fax")), &printer, nullptr));
  WCHAR value[8] = {};
  DWORD type = 0;
  DWORD needed = 0;
  // The value appears under the key PrinterDriverData with capsdb_scope:: before its name. The
  // size is in bytes, 16 for eight WCHARs.
  EXPECT_EQ(GetPrinterDataExW(printer, WT("PrinterDriverData"), WT("capsdb_scope::maxaddress"),
                              &type, reinterpret_cast<BYTE*>(value), sizeof value, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WString(value), WT("7"));
  ClosePrinter(printer);
}

}  // namespace
}  // namespace faxapi
