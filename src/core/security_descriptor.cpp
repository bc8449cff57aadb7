#include "core/security_descriptor.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/accounts.h"
#include "core/errors.h"

namespace faxapi {
namespace {

struct Identifier {
  PSID sid = nullptr;
  bool looked_up = false;  // allocated here rather than by AllocateAndInitializeSid
};

PSID WellKnownSid(std::int32_t kind) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID sid = nullptr;
  BOOL made = FALSE;
  switch (kind) {
    case 0:
      made = AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                      0, 0, 0, 0, 0, 0, &sid);
      break;
    case 1:
      made = AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
      break;
    case 2:
      made = AllocateAndInitializeSid(&creator, 1, SECURITY_CREATOR_OWNER_RID, 0, 0, 0, 0, 0, 0, 0,
                                      &sid);
      break;
    case 3:
      made = AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
      break;
    default:
      break;
  }
  return made ? sid : nullptr;
}

PSID LookedUpSid(const WString& account_name) {
  DWORD sid_size = 0;
  WCHAR domain[MAX_PATH];
  DWORD domain_size = MAX_PATH;
  SID_NAME_USE use{};
  LookupAccountNameW(nullptr, account_name.c_str(), nullptr, &sid_size, domain, &domain_size, &use);
  if (sid_size == 0) return nullptr;
  auto* sid = new (std::nothrow) BYTE[sid_size];
  if (!sid) return nullptr;
  domain_size = MAX_PATH;
  if (!LookupAccountNameW(nullptr, account_name.c_str(), sid, &sid_size, domain, &domain_size,
                          &use)) {
    delete[] sid;
    return nullptr;
  }
  return sid;
}

PSID CopyOf(const std::vector<BYTE>& sid) {
  if (sid.empty()) return nullptr;
  auto* copy = new (std::nothrow) BYTE[sid.size()];
  if (copy) std::copy(sid.begin(), sid.end(), copy);
  return copy;
}

void FreeIdentifier(const Identifier& identifier) {
  if (identifier.looked_up) {
    delete[] static_cast<BYTE*>(identifier.sid);
  } else {
    FreeSid(identifier.sid);
  }
}

}  // namespace

PSECURITY_DESCRIPTOR BuildSecurityDescriptor(const std::vector<AceSpec>& entries) {
  std::vector<Identifier> identifiers;
  std::vector<BYTE*> allowed;
  std::vector<BYTE*> denied;
  BYTE* acl = nullptr;
  BYTE* descriptor = nullptr;
  const auto free_parts = [&] {
    for (const Identifier& identifier : identifiers) FreeIdentifier(identifier);
    for (BYTE* ace : allowed) delete[] ace;
    for (BYTE* ace : denied) delete[] ace;
  };
  try {
    identifiers.reserve(entries.size());
    allowed.reserve(entries.size());
    denied.reserve(entries.size());
    DWORD total = 0;
    for (const AceSpec& entry : entries) {
      const bool looked_up = entry.kind == 4 || entry.kind == 5;
      PSID sid = entry.kind == 4   ? LookedUpSid(entry.account_name)
                 : entry.kind == 5 ? CopyOf(CurrentUserSid())
                                   : WellKnownSid(entry.kind);
      if (!sid) ThrowBadAllocation("Cannnot allocate PSID");
      identifiers.push_back({sid, looked_up});

      const DWORD size = GetLengthSid(sid) + 8;
      auto* ace = new (std::nothrow) BYTE[size];
      if (!ace) ThrowBadAllocation("Cannot allocate ace.");
      auto* header = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
      header->Header.AceType = entry.allow ? ACCESS_ALLOWED_ACE_TYPE : ACCESS_DENIED_ACE_TYPE;
      header->Header.AceFlags = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
      header->Header.AceSize = static_cast<WORD>(size);
      header->Mask = entry.access_mask;
      if (!CopySid(size - 8, &header->SidStart, sid)) {
        delete[] ace;
        throw std::runtime_error("CopySid() is failed.");
      }
      (entry.allow ? allowed : denied).push_back(ace);
      total += size;
    }

    acl = new (std::nothrow) BYTE[total + sizeof(ACL)];
    if (!acl) ThrowBadAllocation("Cannot allocate acl.");
    auto* list = reinterpret_cast<PACL>(acl);
    if (!InitializeAcl(list, total + sizeof(ACL), ACL_REVISION)) {
      throw std::runtime_error("InitializeAcl() is failed.");
    }
    for (const auto* aces : {&denied, &allowed}) {
      for (BYTE* ace : *aces) {
        if (!AddAce(list, ACL_REVISION, MAXDWORD, ace,
                    reinterpret_cast<ACE_HEADER*>(ace)->AceSize)) {
          throw std::runtime_error("AddAce() is failed.");
        }
      }
    }

    descriptor = new (std::nothrow) BYTE[SECURITY_DESCRIPTOR_MIN_LENGTH];
    if (!descriptor) ThrowBadAllocation("Cannot allocate security_desc.");
    if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION)) {
      throw std::runtime_error("InitializeSecurityDescriptor() is failed.");
    }
    if (!SetSecurityDescriptorDacl(descriptor, TRUE, list, FALSE)) {
      throw std::runtime_error("SetSecurityDescriptorDacl() is failed.");
    }
  } catch (...) {
    free_parts();
    delete[] acl;
    delete[] descriptor;
    return nullptr;
  }
  free_parts();
  return descriptor;
}

SecurityDescriptorPtr BuildFileDescriptor(bool readable_by_everyone) {
  std::vector<AceSpec> entries = {{0, TRUE, GENERIC_ALL, WString()},
                                  {1, TRUE, GENERIC_ALL, WString()},
                                  {5, TRUE, GENERIC_ALL, WString()}};
  if (readable_by_everyone) entries.push_back({3, TRUE, GENERIC_READ, WString()});
  SecurityDescriptorPtr descriptor(BuildSecurityDescriptor(entries));
  if (descriptor &&
      !SetSecurityDescriptorControl(descriptor.get(), SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    descriptor.reset();
  }
  return descriptor;
}

void FreeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  if (GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) && present && acl &&
      !defaulted) {
    delete[] reinterpret_cast<BYTE*>(acl);
  }
  delete[] static_cast<BYTE*>(descriptor);
}

}  // namespace faxapi
