// Security descriptors built from a short access list, for the machine-wide mutexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi {

// One entry of the access list. Kinds: 0 Administrators, 1 LocalSystem, 2 Creator Owner,
// 3 Everyone, 4 the account named in account_name.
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

}  // namespace faxapi
