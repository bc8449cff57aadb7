// The library's entry point, called here directly as the loader would.
#include "api/dll_main.h"

#include <gtest/gtest.h>

namespace faxapi {
namespace {

// Process attach installs the fault translator on this thread and publishes the module: both are
// put back as they were, so that later tests of this process do not inherit them.
class DllMainTest : public ::testing::Test {
 protected:
  DllMainTest()
      : translator_(_set_se_translator(nullptr)),
        module_(LibraryModule()),
        lock_was_initialised_(LibraryModuleLock() && LibraryModuleLock()->initialised) {
    _set_se_translator(translator_);
  }
  ~DllMainTest() override {
    DllMain(module_, DLL_PROCESS_ATTACH, nullptr);
    if (!lock_was_initialised_) DllMain(module_, DLL_PROCESS_DETACH, nullptr);
    _set_se_translator(translator_);
  }

 private:
  _se_translator_function translator_;
  HMODULE module_;
  bool lock_was_initialised_;
};

TEST_F(DllMainTest, ProcessAttachInstallsTheTranslatorForThisThread) {
  ASSERT_EQ(DllMain(reinterpret_cast<HINSTANCE>(0x1000), DLL_PROCESS_ATTACH, nullptr), TRUE);
  const _se_translator_function installed = _set_se_translator(nullptr);
  EXPECT_NE(installed, nullptr);
  _set_se_translator(installed);
}

TEST_F(DllMainTest, ProcessAttachPublishesTheModuleAndAnInitialisedLock) {
  const auto module = reinterpret_cast<HINSTANCE>(0x1000);
  ASSERT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(LibraryModule(), module);
  ModuleLock* lock = LibraryModuleLock();
  ASSERT_NE(lock, nullptr);
  EXPECT_TRUE(lock->initialised);
  { ModuleLockHold hold(lock); }

  EXPECT_EQ(DllMain(module, DLL_THREAD_ATTACH, nullptr), TRUE);
  EXPECT_EQ(DllMain(module, DLL_THREAD_DETACH, nullptr), TRUE);
  EXPECT_TRUE(lock->initialised);
}

TEST_F(DllMainTest, AfterProcessDetachTheLockDoesNothingUntilTheNextAttach) {
  const auto module = reinterpret_cast<HINSTANCE>(0x1000);
  ASSERT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
  ModuleLock* lock = LibraryModuleLock();
  ASSERT_EQ(DllMain(module, DLL_PROCESS_DETACH, nullptr), TRUE);
  EXPECT_FALSE(lock->initialised);
  { ModuleLockHold hold(lock); }  // no critical section behind it any more
  EXPECT_EQ(DllMain(module, DLL_PROCESS_DETACH, nullptr), TRUE);

  ASSERT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(LibraryModuleLock(), lock);
  EXPECT_TRUE(lock->initialised);
  { ModuleLockHold hold(lock); }
}

}  // namespace
}  // namespace faxapi
