// The accounts the system tells apart, by their security identifiers (never by their names).
#pragma once

#include <vector>

#include "core/platform.h"

namespace faxapi {

// The SID of the user the calling thread runs as: its own token's while it has one (it
// impersonates a client), else the process's. Empty when no token can be read.
std::vector<BYTE> CurrentUserSid();

// Whether the calling thread runs as the local system account (S-1-5-18).
bool IsLocalSystemAccount();

// Whether a file owned by owner may hold data that other users act on: the owner is the local
// system account, the Administrators group or the user the calling thread runs as.
bool IsTrustedOwner(PSID owner);

}  // namespace faxapi
