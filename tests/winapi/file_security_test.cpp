#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/security_descriptor.h"
#include "support/accounts.h"
#include "support/scoped_machine.h"
#include "tokens.h"

namespace {

namespace fs = std::filesystem;
using faxapi::AceSpec;
using faxapi::testing::OwnerOf;
using faxapi::testing::ScopedMachine;

constexpr char16_t kUser[] = u"faxuser";

Json::Value MachineWithUser() {
  Json::Value settings(Json::objectValue);
  settings["user_name"] = "faxuser";
  return settings;
}

unsigned ModeOf(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  return info.st_mode & 0777;
}

// Creates C:\f with the descriptor and answers the bits of the host file.
unsigned CreateWith(const ScopedMachine& machine, PSECURITY_DESCRIPTOR descriptor,
                    DWORD disposition = CREATE_NEW) {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  HANDLE file = CreateFileW(u"C:\\f", GENERIC_WRITE, 0, &attributes, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  // The creator writes through its handle whatever the bits say.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "ab", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  CloseHandle(file);
  return ModeOf(machine.drive_c() / "f");
}

struct ModeCase {
  const char* name;
  std::vector<AceSpec> entries;
  unsigned mode;
};

TEST(FileSecurity, TheAccessListBecomesThePermissionBits) {
  const ModeCase cases[] = {
      {"user, system and administrators",
       {{0, 1, GENERIC_ALL, u""},
        {1, 1, GENERIC_ALL, u""},
        {4, 1, GENERIC_READ | GENERIC_WRITE, kUser}},
       0600},
      {"system and administrators only", {{0, 1, GENERIC_ALL, u""}, {1, 1, GENERIC_ALL, u""}}, 0},
      {"everyone", {{3, 1, GENERIC_ALL, u""}}, 0666},
      {"everyone reads, the user writes",
       {{3, 1, GENERIC_READ, u""}, {4, 1, GENERIC_READ | GENERIC_WRITE, kUser}},
       0644},
      {"creator owner reads", {{2, 1, GENERIC_READ, u""}}, 0400},
      // Denied entries come first and win over a later grant, also for the owner.
      {"everyone denied writing", {{3, 0, GENERIC_WRITE, u""}, {4, 1, GENERIC_ALL, kUser}}, 0400},
      {"nobody", {}, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMachine machine(MachineWithUser());
    PSECURITY_DESCRIPTOR descriptor = faxapi::BuildSecurityDescriptor(c.entries);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(CreateWith(machine, descriptor), c.mode);
    faxapi::FreeSecurityDescriptor(descriptor);
  }
}

TEST(FileSecurity, WithoutAnAccessListTheDefaultsApply) {
  ScopedMachine machine(MachineWithUser());
  const mode_t mask = ::umask(022);
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_EQ(CreateWith(machine, &descriptor), 0644u);
  fs::remove(machine.drive_c() / "f");
  // A null access list allows everyone everything.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  EXPECT_EQ(CreateWith(machine, &descriptor), 0666u);
  ::umask(mask);
}

TEST(FileSecurity, AnExistingFileKeepsItsBits) {
  for (const DWORD disposition : {CREATE_ALWAYS, OPEN_ALWAYS}) {
    ScopedMachine machine(MachineWithUser());
    PSECURITY_DESCRIPTOR everyone = faxapi::BuildSecurityDescriptor({{3, 1, GENERIC_ALL, u""}});
    PSECURITY_DESCRIPTOR own = faxapi::BuildSecurityDescriptor({{4, 1, GENERIC_ALL, kUser}});
    ASSERT_TRUE(everyone && own);
    EXPECT_EQ(CreateWith(machine, own, disposition), 0600u);
    EXPECT_EQ(CreateWith(machine, everyone, disposition), 0600u);
    fs::remove(machine.drive_c() / "f");
    EXPECT_EQ(CreateWith(machine, everyone, disposition), 0666u);
    faxapi::FreeSecurityDescriptor(everyone);
    faxapi::FreeSecurityDescriptor(own);
  }
}

// Writes a file as user (empty: the process user) with the disposition.
void WriteAs(const char16_t* user, const char16_t* path, DWORD disposition) {
  winapi_internal::ImpersonateUserForTesting(user);
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  winapi_internal::ImpersonateUserForTesting(u"");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

TEST(FileOwners, ANewFileBelongsToTheUserWhoCreatedIt) {
  ScopedMachine machine(MachineWithUser());
  const std::string user = "S-1-5-21-1402812346-3014298632-2418711530-1001";
  const std::string client =
      faxapi::testing::SidText(winapi_internal::AccountSid(u"client").data());
  const std::string administrators = "S-1-5-32-544";

  WriteAs(u"", u"C:\\mine", CREATE_NEW);
  EXPECT_EQ(OwnerOf(u"C:\\mine"), user);
  WriteAs(u"client", u"C:\\theirs", CREATE_ALWAYS);
  EXPECT_EQ(OwnerOf(u"C:\\theirs"), client);
  WriteAs(u"SYSTEM", u"C:\\system", OPEN_ALWAYS);
  EXPECT_EQ(OwnerOf(u"C:\\system"), "S-1-5-18");

  // Writing over a file, or opening it, leaves its owner.
  WriteAs(u"", u"C:\\theirs", CREATE_ALWAYS);
  WriteAs(u"", u"C:\\theirs", OPEN_ALWAYS);
  WriteAs(u"", u"C:\\theirs", TRUNCATE_EXISTING);
  EXPECT_EQ(OwnerOf(u"C:\\theirs"), client);
  // A file made again after its deletion belongs to its new creator.
  ASSERT_TRUE(DeleteFileW(u"C:\\theirs"));
  WriteAs(u"", u"C:\\theirs", CREATE_ALWAYS);
  EXPECT_EQ(OwnerOf(u"C:\\theirs"), user);

  // A new copy belongs to the copier; a file copied over keeps its owner.
  winapi_internal::ImpersonateUserForTesting(u"client");
  ASSERT_TRUE(CopyFileW(u"C:\\mine", u"C:\\copy", TRUE));
  ASSERT_TRUE(CopyFileW(u"C:\\mine", u"C:\\system", FALSE));
  winapi_internal::ImpersonateUserForTesting(u"");
  EXPECT_EQ(OwnerOf(u"C:\\copy"), client);
  EXPECT_EQ(OwnerOf(u"C:\\system"), "S-1-5-18");

  // A file that a host program put on the machine counts as installed by an administrator.
  std::ofstream(machine.drive_c() / "installed") << "x";
  EXPECT_EQ(OwnerOf(u"C:\\installed"), administrators);
  EXPECT_EQ(OwnerOf(u"C:\\missing"), "");
}

TEST(FileOwners, TheOwnerIsReadThroughAReadableFileHandle) {
  ScopedMachine machine(MachineWithUser());
  WriteAs(u"", u"C:\\f", CREATE_NEW);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  HANDLE file = CreateFileW(u"C:\\f", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The owner lies inside the self-relative descriptor.
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_EQ(control, SE_SELF_RELATIVE);
  EXPECT_GT(static_cast<BYTE*>(owner), static_cast<BYTE*>(descriptor));
  EXPECT_EQ(faxapi::testing::SidText(owner), "S-1-5-21-1402812346-3014298632-2418711530-1001");
  LocalFree(descriptor);
  EXPECT_EQ(GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, nullptr),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(file);
  EXPECT_EQ(GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
