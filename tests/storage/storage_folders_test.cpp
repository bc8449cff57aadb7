/*
 * Checks the folder paths that MakeStorageFolderPath builds below the program data folder of a
 * simulated machine. Two names become nested folders, and the user's name is added as a third
 * unless the flag is true. Names pass through an escaping step, so that each one stays a single
 * folder.
 */
#include "storage/storage_folders.h"

#include <gtest/gtest.h>

#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

using testing::ScopedMachine;

// The settings have to reach ScopedMachine before a path is made, since the per-user folder takes
// its name from them.
Json::Value User(const char* name) {
  Json::Value settings;
  settings["user_name"] = name;
  return settings;
}

TEST(StorageFolders, TheThreeKindsOfFolder) {
  ScopedMachine machine(User("alice"));
  EXPECT_EQ(MakeStorageFolderPath(WT("Tolva Fax"), WT("_common"), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT("Tolva Fax"), WT("printer1"), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\printer1\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT("Tolva Fax"), WT("printer1"), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\printer1\\alice\\"));
}

TEST(StorageFolders, EmptyPartsEndThePath) {
  ScopedMachine machine(User("alice"));
  // An empty first name drops the second name and the user as well, leaving only the root.
  EXPECT_EQ(MakeStorageFolderPath(WT(""), WT("printer1"), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT("Driver"), WT(""), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\Driver\\"));
}

TEST(StorageFolders, EveryCharacterThatCannotBeInAFileNameIsEscaped) {
  ScopedMachine machine(User("alice"));
  // An escape is an underscore and two uppercase hex digits of the character's code: a backslash
  // becomes _5C and a tab _09. An underscore already in the name is kept.
  EXPECT_EQ(MakeStorageFolderPath(WT("a\\b/c:d*e?f\"g<h>i|j\tk_l"), WT("p"), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\a_5Cb_2Fc_3Ad_2Ae_3Ff_22g_3Ch_3Ei_7Cj_09k_l\\p\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT("Driver"), WT("\\\\server\\share:1"), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\Driver\\_5C_5Cserver_5Cshare_3A1\\"));
}

TEST(StorageFolders, NamesOfFullStopsOnlyAreEscaped) {
  ScopedMachine machine(User(".."));
  // Left as it is, ".." would lead to the parent folder. The user's name gets the same treatment.
  EXPECT_EQ(MakeStorageFolderPath(WT("."), WT(".."), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\_2E\\_2E_2E\\_2E_2E\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT(".driver"), WT("printer."), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\.driver\\printer.\\"));
}

TEST(StorageFolders, ThePerUserFolderFollowsTheImpersonatedUser) {
  ScopedMachine machine(User("service"));
  EXPECT_EQ(MakeStorageFolderPath(WT("D"), WT("P"), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\D\\P\\service\\"));
  // The user is looked up at each call, so the next path changes at once.
  winapi_internal::ImpersonateUserForTesting(WT("DOMAIN:bob"));
  EXPECT_EQ(MakeStorageFolderPath(WT("D"), WT("P"), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\D\\P\\DOMAIN_3Abob\\"));
  EXPECT_EQ(MakeStorageFolderPath(WT("D"), WT("P"), true),
            WT("C:\\ProgramData\\TOLVA_DRV\\D\\P\\"));
  winapi_internal::ImpersonateUserForTesting(WT(""));
}

TEST(StorageFolders, AnEmptyUserNameAddsALoneSeparator) {
  ScopedMachine machine(User(""));
  // Unlike the two names, an empty user name still adds its separator, so the path ends in two.
  EXPECT_EQ(MakeStorageFolderPath(WT("D"), WT("P"), false),
            WT("C:\\ProgramData\\TOLVA_DRV\\D\\P\\\\"));
}

}  // namespace
}  // namespace faxapi
