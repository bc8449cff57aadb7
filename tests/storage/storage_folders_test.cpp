#include "storage/storage_folders.h"

#include <gtest/gtest.h>

#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

using testing::ScopedMachine;

Json::Value User(const char* name) {
  Json::Value settings;
  settings["user_name"] = name;
  return settings;
}

TEST(StorageFolders, TheThreeKindsOfFolder) {
  ScopedMachine machine(User("alice"));
  EXPECT_EQ(MakeStorageFolderPath(u"Tolva Fax", u"_common", true),
            u"C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\");
  EXPECT_EQ(MakeStorageFolderPath(u"Tolva Fax", u"printer1", true),
            u"C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\printer1\\");
  EXPECT_EQ(MakeStorageFolderPath(u"Tolva Fax", u"printer1", false),
            u"C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\printer1\\alice\\");
}

TEST(StorageFolders, EmptyPartsEndThePath) {
  ScopedMachine machine(User("alice"));
  EXPECT_EQ(MakeStorageFolderPath(u"", u"printer1", false), u"C:\\ProgramData\\TOLVA_DRV\\");
  EXPECT_EQ(MakeStorageFolderPath(u"Driver", u"", false), u"C:\\ProgramData\\TOLVA_DRV\\Driver\\");
}

TEST(StorageFolders, EveryCharacterThatCannotBeInAFileNameIsEscaped) {
  ScopedMachine machine(User("alice"));
  EXPECT_EQ(MakeStorageFolderPath(u"a\\b/c:d*e?f\"g<h>i|j\tk_l", u"p", true),
            u"C:\\ProgramData\\TOLVA_DRV\\a_5Cb_2Fc_3Ad_2Ae_3Ff_22g_3Ch_3Ei_7Cj_09k_l\\p\\");
  EXPECT_EQ(MakeStorageFolderPath(u"Driver", u"\\\\server\\share:1", true),
            u"C:\\ProgramData\\TOLVA_DRV\\Driver\\_5C_5Cserver_5Cshare_3A1\\");
}

TEST(StorageFolders, NamesOfFullStopsOnlyAreEscaped) {
  ScopedMachine machine(User(".."));
  EXPECT_EQ(MakeStorageFolderPath(u".", u"..", false),
            u"C:\\ProgramData\\TOLVA_DRV\\_2E\\_2E_2E\\_2E_2E\\");
  EXPECT_EQ(MakeStorageFolderPath(u".driver", u"printer.", true),
            u"C:\\ProgramData\\TOLVA_DRV\\.driver\\printer.\\");
}

TEST(StorageFolders, ThePerUserFolderFollowsTheImpersonatedUser) {
  ScopedMachine machine(User("service"));
  EXPECT_EQ(MakeStorageFolderPath(u"D", u"P", false),
            u"C:\\ProgramData\\TOLVA_DRV\\D\\P\\service\\");
  winapi_internal::ImpersonateUserForTesting(u"DOMAIN:bob");
  EXPECT_EQ(MakeStorageFolderPath(u"D", u"P", false),
            u"C:\\ProgramData\\TOLVA_DRV\\D\\P\\DOMAIN_3Abob\\");
  EXPECT_EQ(MakeStorageFolderPath(u"D", u"P", true), u"C:\\ProgramData\\TOLVA_DRV\\D\\P\\");
  winapi_internal::ImpersonateUserForTesting(u"");
}

TEST(StorageFolders, AnEmptyUserNameAddsALoneSeparator) {
  ScopedMachine machine(User(""));
  EXPECT_EQ(MakeStorageFolderPath(u"D", u"P", false), u"C:\\ProgramData\\TOLVA_DRV\\D\\P\\\\");
}

}  // namespace
}  // namespace faxapi
