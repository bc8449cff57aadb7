// Security descriptors built from a short access list, for the machine-wide mutexes and the files
// the system writes for itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi {

// One entry of the access list. Kinds: 0 Administrators, 1 LocalSystem, 2 Creator Owner,
// 3 Everyone, 4 the account named in account_name, 5 the user the calling thread runs as (from
// its token).
struct AceSpec {
  std::int32_t kind = 0;
  std::uint32_t allow = 1;  // non-zero: access allowed; zero: access denied
  std::uint32_t access_mask = 0;
  WString account_name;
};

// A new absolute descriptor that owns its access list (denied entries first), or null.
PSECURITY_DESCRIPTOR BuildSecurityDescriptor(const std::vector<AceSpec>& entries);

// Frees a descriptor of BuildSecurityDescriptor with its access list; null does nothing.
void FreeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor);

struct SecurityDescriptorFree {
  void operator()(PSECURITY_DESCRIPTOR descriptor) const { FreeSecurityDescriptor(descriptor); }
};
using SecurityDescriptorPtr = std::unique_ptr<void, SecurityDescriptorFree>;

// For a file of the system's own: full access for administrators, the local system account and
// the user the calling thread runs as, and reading for everyone else when readable_by_everyone;
// the access list is protected, so the folder's inheritable entries are not merged into it.
// Null when the thread's user cannot be read.
SecurityDescriptorPtr BuildFileDescriptor(bool readable_by_everyone);

}  // namespace faxapi
