// Security identifiers as text, for tests that compare who owns a file or runs a thread.
#pragma once

#include <windows.h>

#include <string>

namespace faxapi::testing {

// "S-1-5-18" for the local system account; "invalid" for anything that is not a SID.
std::string SidText(PSID sid);
// The owner of the file at the Windows path, as text; empty when the file or its owner cannot be
// read.
std::string OwnerOf(const WCHAR* path);
// The user the calling thread runs as (its token's, else the process's), as text.
std::string CurrentUserSidText();

}  // namespace faxapi::testing
