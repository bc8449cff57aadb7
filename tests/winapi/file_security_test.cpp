#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/security_descriptor.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::AceSpec;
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

}  // namespace
