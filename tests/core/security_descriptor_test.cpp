#include "core/security_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

using testing::ScopedMachine;

struct Ace {
  BYTE type;
  BYTE flags;
  ACCESS_MASK mask;
  std::vector<BYTE> sid;
  bool operator==(const Ace&) const = default;
};

// The access list of a descriptor, read from its bytes.
std::vector<Ace> AcesOf(PSECURITY_DESCRIPTOR descriptor,
                        SECURITY_DESCRIPTOR_CONTROL control = SE_DACL_PRESENT) {
  const auto* sd = static_cast<const SECURITY_DESCRIPTOR*>(descriptor);
  EXPECT_EQ(sd->Revision, SECURITY_DESCRIPTOR_REVISION);
  EXPECT_EQ(sd->Control, control);
  const auto* acl = reinterpret_cast<const BYTE*>(sd->Dacl);
  EXPECT_EQ(acl[0], ACL_REVISION);
  std::vector<Ace> aces;
  WORD size = 0, count = 0;
  std::memcpy(&size, acl + 2, 2);
  std::memcpy(&count, acl + 4, 2);
  std::size_t offset = 8;
  for (WORD i = 0; i < count; ++i) {
    WORD ace_size = 0;
    std::memcpy(&ace_size, acl + offset + 2, 2);
    Ace ace{acl[offset], acl[offset + 1], 0, {}};
    std::memcpy(&ace.mask, acl + offset + 4, 4);
    ace.sid.assign(acl + offset + 8, acl + offset + ace_size);
    EXPECT_EQ(ace_size, ace.sid.size() + 8);
    aces.push_back(ace);
    offset += ace_size;
  }
  EXPECT_EQ(offset, size);  // exactly the size of its entries
  return aces;
}

const std::vector<BYTE> kEveryone = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
const std::vector<BYTE> kSystem = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
const std::vector<BYTE> kCreatorOwner = {1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
const std::vector<BYTE> kAdministrators = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

TEST(SecurityDescriptor, TheMutexEntryGivesEveryoneFullAccess) {
  PSECURITY_DESCRIPTOR descriptor = BuildSecurityDescriptor({AceSpec{3, 1, GENERIC_ALL, WT("")}});
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(AcesOf(descriptor), (std::vector<Ace>{{0, 3, GENERIC_ALL, kEveryone}}));
  FreeSecurityDescriptor(descriptor);
}

TEST(SecurityDescriptor, DeniedEntriesComeFirstEachInTheirOrder) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "alice";
    return settings;
  }()));
  PSECURITY_DESCRIPTOR descriptor = BuildSecurityDescriptor({
      AceSpec{0, 1, 0x1F0001, WT("")},
      AceSpec{1, 0, 0x2, WT("")},
      AceSpec{2, 1, GENERIC_ALL, WT("")},
      AceSpec{3, 0, 0x4, WT("")},
      AceSpec{4, 1, 0x8, WT("alice")},
  });
  ASSERT_NE(descriptor, nullptr);
  const auto aces = AcesOf(descriptor);
  ASSERT_EQ(aces.size(), 5u);
  EXPECT_EQ(aces[0], (Ace{1, 3, 0x2, kSystem}));
  EXPECT_EQ(aces[1], (Ace{1, 3, 0x4, kEveryone}));
  EXPECT_EQ(aces[2], (Ace{0, 3, 0x1F0001, kAdministrators}));
  EXPECT_EQ(aces[3], (Ace{0, 3, GENERIC_ALL, kCreatorOwner}));
  std::vector<BYTE> alice(68);
  DWORD sid_size = 68, domain_size = 260;
  WCHAR domain[260];
  SID_NAME_USE use{};
  ASSERT_TRUE(LookupAccountNameW(nullptr, WT("alice"), alice.data(), &sid_size, domain,
                                 &domain_size, &use));
  alice.resize(sid_size);
  EXPECT_EQ(aces[4], (Ace{0, 3, 0x8, alice}));
  FreeSecurityDescriptor(descriptor);
}

TEST(SecurityDescriptor, AFileOfTheSystemsOwnIsProtectedForTheTokensUser) {
  ScopedMachine machine(Json::Value([] {
    Json::Value settings;
    settings["user_name"] = "alice";
    return settings;
  }()));
  // The thread runs as a domain user named like the machine's own user: the name would find the
  // other account.
  const std::vector<BYTE> domain_alice = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0,    0, 7, 0,
                                          0, 0, 8, 0, 0, 0, 9, 0, 0,  0, 0x51, 4, 0, 0};
  winapi_internal::ImpersonateUserForTesting(WT("alice"), TokenImpersonation,
                                             "S-1-5-21-7-8-9-1105");
  const SecurityDescriptorPtr shared = BuildFileDescriptor(true);
  const SecurityDescriptorPtr own = BuildFileDescriptor(false);
  winapi_internal::ImpersonateUserForTesting(WT(""));
  ASSERT_TRUE(shared && own);
  const SECURITY_DESCRIPTOR_CONTROL protected_list = SE_DACL_PRESENT | SE_DACL_PROTECTED;
  const std::vector<Ace> owners = {{0, 3, GENERIC_ALL, kAdministrators},
                                   {0, 3, GENERIC_ALL, kSystem},
                                   {0, 3, GENERIC_ALL, domain_alice}};
  EXPECT_EQ(AcesOf(own.get(), protected_list), owners);
  std::vector<Ace> readable = owners;
  readable.push_back({0, 3, GENERIC_READ, kEveryone});
  EXPECT_EQ(AcesOf(shared.get(), protected_list), readable);
}

TEST(SecurityDescriptor, UnknownKindsAndAccountsGiveNull) {
  ScopedMachine machine;
  EXPECT_EQ(BuildSecurityDescriptor({AceSpec{3, 1, 1, WT("")}, AceSpec{6, 1, 1, WT("")}}), nullptr);
  EXPECT_EQ(BuildSecurityDescriptor({AceSpec{4, 1, 1, WT("nobody")}}), nullptr);
  FreeSecurityDescriptor(nullptr);
}

}  // namespace
}  // namespace faxapi
