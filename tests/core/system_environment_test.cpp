#include "core/system_environment.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

using testing::ScopedMachine;

Json::Value Settings(const char* user, unsigned language = 0x0409) {
  Json::Value settings;
  settings["user_name"] = user;
  settings["ui_language"] = language;
  return settings;
}

bool HasThreadToken() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return false;
  CloseHandle(token);
  return true;
}

TEST(SystemEnvironment, UserNamePlainAndImpersonationAware) {
  ScopedMachine machine(Settings("service"));
  const SystemEnvironment environment;
  EXPECT_EQ(environment.GetUserName(true), WT("service"));
  EXPECT_EQ(environment.GetUserName(false), WT("service"));
  EXPECT_FALSE(HasThreadToken());

  winapi_internal::ImpersonateUserForTesting(WT("client"));
  EXPECT_EQ(environment.GetUserName(true), WT("client"));
  EXPECT_EQ(environment.GetUserName(false), WT("client"));

  // A thread token that is not an impersonation token: the name is its user's, although the
  // handle opened for queries cannot impersonate it, and the thread keeps its token.
  winapi_internal::ImpersonateUserForTesting(WT("other"), TokenPrimary);
  EXPECT_EQ(environment.GetUserName(false), WT("other"));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
  TOKEN_TYPE type{};
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof type, &length));
  EXPECT_EQ(type, TokenPrimary);
  CloseHandle(token);
  winapi_internal::ImpersonateUserForTesting(WT(""));
}

TEST(SystemEnvironment, UILanguageIdHasFourLowerCaseDigits) {
  for (const auto& [language, text] :
       {std::pair{0x0409u, WT("0x0409")}, std::pair{0x0411u, WT("0x0411")},
        std::pair{0x0C0Au, WT("0x0c0a")}, std::pair{0x0007u, WT("0x0007")}}) {
    ScopedMachine machine(Settings("u", language));
    EXPECT_EQ(SystemEnvironment().GetUILanguageId(), text);
  }
}

TEST(SystemEnvironment, SpecialFoldersAreMadeAndComeWithoutTrailingSeparator) {
  ScopedMachine machine(Settings("alice"));
  const SystemEnvironment environment;
  EXPECT_EQ(environment.GetCommonAppDataFolder(), WT("C:\\ProgramData"));
  EXPECT_EQ(environment.GetDocumentsFolder(), WT("C:\\Users\\alice\\Documents"));
  EXPECT_EQ(environment.GetCommonDocumentsFolder(), WT("C:\\Users\\Public\\Documents"));
  EXPECT_TRUE(std::filesystem::is_directory(machine.drive_c() / "ProgramData"));
  EXPECT_TRUE(std::filesystem::is_directory(machine.drive_c() / "Users" / "alice" / "Documents"));
}

}  // namespace
}  // namespace faxapi
