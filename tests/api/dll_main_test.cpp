// The library's entry point, called here directly as the loader would.
#include "api/dll_main.h"

#include <gtest/gtest.h>

namespace faxapi {
namespace {

TEST(DllMain, ProcessAttachPublishesTheModuleAndAnInitialisedLock) {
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

TEST(DllMain, AfterProcessDetachTheLockDoesNothingUntilTheNextAttach) {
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
