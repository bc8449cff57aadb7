#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/accounts.h"
#include "support/scoped_machine.h"
#include "tokens.h"

namespace {

using faxapi::testing::CurrentUserSidText;
using faxapi::testing::ScopedMachine;
using faxapi::testing::SidText;

std::vector<BYTE> Bytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(bytes, bytes + size);
}

TEST(Sids, WellKnownLayoutsAndLookups) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "alice";
    return settings;
  }()));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                       0, 0, 0, 0, 0, 0, &admins));
  EXPECT_EQ(GetLengthSid(admins), 16u);
  EXPECT_EQ(Bytes(admins, 16),
            (std::vector<BYTE>{1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}));

  DWORD sid_size = 0, domain_size = 0;
  SID_NAME_USE use{};
  EXPECT_FALSE(LookupAccountNameW(nullptr, u"administrators", nullptr, &sid_size, nullptr,
                                  &domain_size, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(sid_size, 16u);
  EXPECT_EQ(domain_size, 8u);  // "BUILTIN" and its terminator
  std::vector<BYTE> sid(sid_size);
  WCHAR domain[260];
  domain_size = 260;
  ASSERT_TRUE(LookupAccountNameW(nullptr, u"BUILTIN\\Administrators", sid.data(), &sid_size, domain,
                                 &domain_size, &use));
  EXPECT_TRUE(EqualSid(sid.data(), admins));
  EXPECT_EQ(std::u16string(domain), u"BUILTIN");
  EXPECT_EQ(domain_size, 7u);
  FreeSid(admins);

  sid_size = 68;
  domain_size = 260;
  sid.resize(68);
  ASSERT_TRUE(
      LookupAccountNameW(nullptr, u"ALICE", sid.data(), &sid_size, domain, &domain_size, &use));
  EXPECT_EQ(use, SidTypeUser);
  EXPECT_EQ(sid_size, 28u);
  EXPECT_FALSE(
      LookupAccountNameW(nullptr, u"nobody", sid.data(), &sid_size, domain, &domain_size, &use));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NONE_MAPPED));
}

TEST(Acls, AcesAreAppendedInTheirByteLayout) {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, 0, 0, 0, 0, 0, 0, 0, 0, &everyone));
  const DWORD ace_size = GetLengthSid(everyone) + 8;
  EXPECT_EQ(ace_size, 20u);
  std::vector<BYTE> ace(ace_size);
  auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace.data());
  allowed->Header = ACE_HEADER{ACCESS_ALLOWED_ACE_TYPE, 3, static_cast<WORD>(ace_size)};
  allowed->Mask = GENERIC_ALL;
  ASSERT_TRUE(CopySid(ace_size - 8, &allowed->SidStart, everyone));

  std::vector<BYTE> acl_bytes(8 + 2 * ace_size);
  auto* acl = reinterpret_cast<ACL*>(acl_bytes.data());
  ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(acl_bytes.size()), ACL_REVISION));
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, MAXDWORD, ace.data(), ace_size));
  allowed->Header.AceType = ACCESS_DENIED_ACE_TYPE;
  ASSERT_TRUE(AddAce(acl, ACL_REVISION, 0, ace.data(), ace_size));  // in front
  EXPECT_FALSE(AddAce(acl, ACL_REVISION, MAXDWORD, ace.data(), ace_size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
  EXPECT_EQ(acl->AceCount, 2);
  EXPECT_EQ(Bytes(acl_bytes.data(), 8), (std::vector<BYTE>{2, 0, 48, 0, 2, 0, 0, 0}));
  EXPECT_EQ(Bytes(acl_bytes.data() + 8, 20),
            (std::vector<BYTE>{1, 3, 20, 0, 0, 0, 0, 0x10, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}));
  void* second = nullptr;
  ASSERT_TRUE(GetAce(acl, 1, &second));
  EXPECT_EQ(static_cast<ACE_HEADER*>(second)->AceType, ACCESS_ALLOWED_ACE_TYPE);

  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
  BOOL present = FALSE, defaulted = TRUE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&descriptor, &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  EXPECT_EQ(dacl, acl);
  EXPECT_EQ(descriptor.Control, SE_DACL_PRESENT);

  // Only the inheritance bits can be set apart from the parts they describe.
  ASSERT_TRUE(SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(&descriptor, &control, &revision));
  EXPECT_EQ(control, SE_DACL_PRESENT | SE_DACL_PROTECTED);
  EXPECT_EQ(revision, static_cast<DWORD>(SECURITY_DESCRIPTOR_REVISION));
  EXPECT_FALSE(SetSecurityDescriptorControl(&descriptor, SE_DACL_PRESENT, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, 0));
  EXPECT_EQ(descriptor.Control, SE_DACL_PRESENT);
  FreeSid(everyone);
}

// The SID of a token, through its TokenUser information.
std::string TokenUserOf(HANDLE token) {
  DWORD length = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(length);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), length, &length)) return "failed";
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

TEST(ThreadTokens, EachTokenNamesItsUsersSid) {
  constexpr char kService[] = "S-1-5-21-1402812346-3014298632-2418711530-1001";
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "service";
    return settings;
  }()));
  HANDLE process = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  EXPECT_EQ(TokenUserOf(process), kService);
  TOKEN_TYPE type{};
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(process, TokenType, &type, sizeof type, &length));
  EXPECT_EQ(type, TokenPrimary);
  EXPECT_EQ(CurrentUserSidText(), kService);

  struct Case {
    const char16_t* user;
    const char* sid_text;  // given to the token; null: the account's
    std::string sid;
  };
  const std::string client = SidText(winapi_internal::AccountSid(u"client").data());
  const Case cases[] = {
      {u"SERVICE", nullptr, kService},
      {u"system", nullptr, "S-1-5-18"},
      // A domain user named like the local system account is not that account.
      {u"system", "S-1-5-21-7-8-9-1105", "S-1-5-21-7-8-9-1105"},
      {u"client", nullptr, client},
      {u"CLIENT", nullptr, client},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    winapi_internal::ImpersonateUserForTesting(c.user, TokenImpersonation,
                                               c.sid_text ? c.sid_text : "");
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(TokenUserOf(token), c.sid);
    EXPECT_EQ(CurrentUserSidText(), c.sid);
    // The process token stays the machine user's.
    EXPECT_EQ(TokenUserOf(process), kService);
    CloseHandle(token);
  }
  EXPECT_TRUE(client.rfind("S-1-5-21-1402812346-3014298632-2418711530-", 0) == 0);
  EXPECT_NE(client, kService);

  // Impersonating through a token keeps its user's SID.
  winapi_internal::ImpersonateUserForTesting(u"client");
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE, TRUE, &token));
  RevertToSelf();
  EXPECT_EQ(CurrentUserSidText(), kService);
  ASSERT_TRUE(ImpersonateLoggedOnUser(token));
  EXPECT_EQ(CurrentUserSidText(), client);
  RevertToSelf();
  CloseHandle(token);

  // A token opened without TOKEN_QUERY answers nothing.
  HANDLE blind = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &blind));
  BYTE buffer[128];
  EXPECT_FALSE(GetTokenInformation(blind, TokenUser, buffer, sizeof buffer, &length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(OpenProcessToken(GetCurrentThread(), TOKEN_QUERY, &blind));
  CloseHandle(blind);
  CloseHandle(process);
}

TEST(ThreadTokens, TheMachineUserCanBeTheLocalSystemAccount) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "SYSTEM";
    settings["user_sid"] = "S-1-5-18";
    return settings;
  }()));
  EXPECT_EQ(CurrentUserSidText(), "S-1-5-18");
  DWORD sid_size = SECURITY_MAX_SID_SIZE, domain_size = 32;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  WCHAR domain[32];
  SID_NAME_USE use{};
  ASSERT_TRUE(LookupAccountNameW(nullptr, u"SYSTEM", sid, &sid_size, domain, &domain_size, &use));
  EXPECT_EQ(SidText(sid), "S-1-5-18");
  // A user_sid that is no SID leaves the machine user an ordinary local user.
  Json::Value settings;
  settings["user_name"] = "SYSTEM";
  settings["user_sid"] = "S-1-5-";
  machine.SetSettings(settings);
  EXPECT_EQ(CurrentUserSidText(), "S-1-5-21-1402812346-3014298632-2418711530-1001");
}

TEST(ThreadTokens, ImpersonationChangesTheUserOfOneThreadOnly) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "service";
    return settings;
  }()));
  const auto user = [] {
    WCHAR name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    return GetUserNameW(name, &size) ? std::u16string(name) : std::u16string(u"?");
  };
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));

  winapi_internal::ImpersonateUserForTesting(u"client");
  EXPECT_EQ(user(), u"client");
  std::u16string other_thread;
  std::thread([&] { other_thread = user(); }).join();
  EXPECT_EQ(other_thread, u"service");

  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_IMPERSONATE, FALSE, &token));
  TOKEN_TYPE type{};
  DWORD length = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenType, &type, sizeof type, &length));
  EXPECT_EQ(type, TokenImpersonation);
  EXPECT_EQ(length, sizeof(TOKEN_TYPE));
  ASSERT_TRUE(RevertToSelf());
  EXPECT_EQ(user(), u"service");
  ASSERT_TRUE(ImpersonateLoggedOnUser(token));
  EXPECT_EQ(user(), u"client");
  ASSERT_TRUE(SetThreadToken(nullptr, nullptr));
  EXPECT_EQ(user(), u"service");
  ASSERT_TRUE(SetThreadToken(nullptr, token));
  EXPECT_EQ(user(), u"client");
  ASSERT_TRUE(CloseHandle(token));
  EXPECT_FALSE(GetTokenInformation(token, TokenType, &type, sizeof type, &length));

  // A handle opened for queries only can neither impersonate nor be set as the thread's token.
  ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
  RevertToSelf();
  EXPECT_FALSE(ImpersonateLoggedOnUser(token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(SetThreadToken(nullptr, token));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(user(), u"service");
  ASSERT_TRUE(CloseHandle(token));
  winapi_internal::ImpersonateUserForTesting(u"");
  EXPECT_EQ(user(), u"service");
}

TEST(ShellFolders, SpecialFoldersAndTheirCreation) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "alice";
    return settings;
  }()));
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, TRUE));
  EXPECT_EQ(std::u16string(path), u"C:\\ProgramData");
  EXPECT_TRUE(std::filesystem::is_directory(machine.drive_c() / "ProgramData"));
  EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\alice\\Documents");
  ASSERT_TRUE(
      SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(std::u16string(path), u"C:\\Users\\Public\\Documents");
  EXPECT_TRUE(std::filesystem::is_directory(machine.drive_c() / "Users" / "Public" / "Documents"));
}

}  // namespace
