#include "capabilities/capsdb_dll.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

const fs::path kDriver = FAXAPI_SAMPLE_DRIVER_DIR;
const fs::path kVariants = FAXAPI_CAPSDB_VARIANTS_DIR;
constexpr WCHAR kCapsDBPath[] = WT("C:\\Drv\\tolvfxdb.dll");

// The configuration module with its ini file, and a capabilities module under the ini's name.
class CapsDBBinding : public ::testing::Test {
 protected:
  void Install(const fs::path& capsdb, bool named_in_ini = true) {
    const fs::path folder = machine_.drive_c() / "Drv";
    fs::create_directories(folder);
    fs::copy_file(kDriver / "tolvfxui.dll", folder / "tolvfxui.dll");
    fs::copy_file(kDriver / "tolvfxdb.json", folder / "tolvfxdb.json");
    fs::copy_file(capsdb, folder / "tolvfxdb.dll");
    std::ofstream(folder / "tolvfxcl.ini")
        << "[common_scope]\n"
        << (named_in_ini ? "CapsDB_DllName=tolvfxdb.dll\n" : "") << "\n";
    config_ = LoadLibraryExW(WT("C:\\Drv\\tolvfxui.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(config_);
  }

  void TearDown() override {
    if (config_) FreeLibrary(config_);
  }

  static bool CapsDBLoaded() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kCapsDBPath, &module);
  }

  ScopedMachine machine_;
  HMODULE config_ = nullptr;
};

TEST_F(CapsDBBinding, BindsEveryEntryPointAndFreesTheModuleAtTheEnd) {
  Install(kDriver / "tolvfxdb.dll");
  std::unique_ptr<CapsDBDll> binding(CapsDBDll::Create(config_));
  ASSERT_TRUE(binding);
  EXPECT_TRUE(CapsDBLoaded());
  const CapsDBEntryPoints& e = binding->entry_points();
  EXPECT_TRUE(e.CreateObject && e.ReleaseObject && e.GetExtendDLLFileNameList &&
              e.GetFeatureNameList && e.GetOptionNameList && e.GetAttributeNameList &&
              e.GetItemCurrentValue && e.GetItem && e.GetDisplayString && e.GetItemStaticInfo &&
              e.GetDataItemList && e.SetItemCurrentValue && e.SetMultiItemCurrentValue &&
              e.ResetItemCurrentValue && e.ResetMultiItemCurrentValue && e.DoUpdateNow &&
              e.GetModelName && e.ReleaseList && e.ReleaseStream && e.UpdateExtPSZ);
  // The entry points are the module's: a whole object round trip works through them.
  CDBHandle object = e.CreateObject(WT(""), nullptr, nullptr, WT("user"), 0, 0, nullptr);
  ASSERT_TRUE(object);
  WCHAR* model = e.GetModelName(object);
  EXPECT_EQ(WString(model), WT("TOLVA FX-3000"));
  e.ReleaseStream(model);
  e.ReleaseObject(object);
  binding.reset();
  EXPECT_FALSE(CapsDBLoaded());

  std::unique_ptr<CapsDBDll> binder(CapsDBBinder::Create(config_));
  ASSERT_TRUE(binder);
  EXPECT_EQ(binder->entry_points().UpdateExtPSZ, nullptr);  // not looked up
  EXPECT_TRUE(binder->entry_points().ReleaseStream);
}

TEST_F(CapsDBBinding, NoModuleNamedInTheIniFile) {
  Install(kDriver / "tolvfxdb.dll", false);
  EXPECT_EQ(CapsDBDll::Create(config_), nullptr);
  EXPECT_EQ(CapsDBBinder::Create(config_), nullptr);
  EXPECT_EQ(CapsDBDll::Create(nullptr), nullptr);
  EXPECT_EQ(CapsDBBinder::Create(nullptr), nullptr);
}

TEST_F(CapsDBBinding, OnlyTheBinderDoesWithoutUpdateExtPSZ) {
  Install(kVariants / "tolvfxdb_no_update_ext_psz.dll");
  EXPECT_EQ(CapsDBDll::Create(config_), nullptr);
  EXPECT_FALSE(CapsDBLoaded());
  std::unique_ptr<CapsDBDll> binder(CapsDBBinder::Create(config_));
  EXPECT_TRUE(binder);
}

TEST_F(CapsDBBinding, MultiItemCallsMayBeMissing) {
  Install(kVariants / "tolvfxdb_no_multi_values.dll");
  std::unique_ptr<CapsDBDll> binding(CapsDBDll::Create(config_));
  std::unique_ptr<CapsDBDll> binder(CapsDBBinder::Create(config_));
  ASSERT_TRUE(binding && binder);
  for (const CapsDBDll* b : {binding.get(), binder.get()}) {
    EXPECT_EQ(b->entry_points().SetMultiItemCurrentValue, nullptr);
    EXPECT_EQ(b->entry_points().ResetMultiItemCurrentValue, nullptr);
    EXPECT_TRUE(b->entry_points().ResetItemCurrentValue);
  }
}

TEST_F(CapsDBBinding, WithoutReleaseStreamNeitherBindsAndTheModuleIsFreed) {
  Install(kVariants / "tolvfxdb_no_release_stream.dll");
  EXPECT_EQ(CapsDBDll::Create(config_), nullptr);
  EXPECT_FALSE(CapsDBLoaded());
  EXPECT_EQ(CapsDBBinder::Create(config_), nullptr);
  EXPECT_FALSE(CapsDBLoaded());
}

}  // namespace
}  // namespace faxapi
