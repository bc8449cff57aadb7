#include "core/dll_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using testing::ScopedMachine;

constexpr const WCHAR* kSibling = WT("C:\\Drv\\Sibling\\tolvsib.dll");

class DllFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = machine_.drive_c() / "Drv" / "Sibling";
    fs::create_directories(folder);
    for (const char* name : {"tolvsib.dll", "tolvsibd.dll"}) {
      fs::copy_file(fs::path(FAXAPI_TEST_SIBLING_DIR) / name, folder / name);
    }
  }

  // Whether handle still names a loaded module.
  static bool Loaded(HMODULE handle) { return GetProcAddress(handle, "SiblingValue") != nullptr; }

  static int SiblingValue(HMODULE handle) {
    auto function = reinterpret_cast<int (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(handle, "SiblingValue")));
    return function ? function() : -1;
  }

  ScopedMachine machine_;
};

TEST_F(DllFileTest, LoadsWithItsOwnDependencyAndFreesOnDestruction) {
  std::unique_ptr<DllFile> file(DllFile::Create(kSibling));
  ASSERT_TRUE(file);
  EXPECT_EQ(WString(file->path()), kSibling);
  EXPECT_EQ(file->module(), nullptr);  // nothing loaded at creation
  ASSERT_TRUE(file->Load());
  const HMODULE handle = file->module();
  EXPECT_EQ(SiblingValue(handle), 42);
  file.reset();
  EXPECT_FALSE(Loaded(handle));
}

TEST_F(DllFileTest, SecondLoadKeepsOneReference) {
  std::unique_ptr<DllFile> file(DllFile::Create(kSibling));
  ASSERT_TRUE(file->Load());
  const HMODULE handle = file->module();
  EXPECT_TRUE(file->Load());
  EXPECT_EQ(file->module(), handle);
  file.reset();
  EXPECT_FALSE(Loaded(handle));  // one FreeLibrary was enough
}

TEST_F(DllFileTest, NullAndMissingFiles) {
  EXPECT_EQ(DllFile::Create(nullptr), nullptr);
  std::unique_ptr<DllFile> missing(DllFile::Create(WT("C:\\Drv\\none.dll")));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->Load());
  EXPECT_EQ(missing->module(), nullptr);
  // A folder, as a missing ini key leaves it, loads nothing either.
  std::unique_ptr<DllFile> folder(DllFile::Create(WT("C:\\Drv\\Sibling\\")));
  EXPECT_FALSE(folder->Load());
  std::unique_ptr<DllFile> empty(DllFile::Create(WT("")));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->Load());
}

}  // namespace
}  // namespace faxapi
