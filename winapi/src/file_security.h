// Security descriptors of new files, as permission bits of the host file.
#pragma once

#include <windows.h>

#include <optional>

namespace winapi_internal {

// The permission bits (of 0666) that a new file created with the descriptor gets. The access
// list is read in order, as Windows reads it: the machine's user and CREATOR OWNER decide the
// owner's bits, Everyone those of every class; SYSTEM and Administrators are the host's
// superuser, who needs no bits. A null access list allows everyone everything. Nothing for a
// descriptor without an access list, or an unreadable one: the file keeps the default bits.
std::optional<unsigned> FileModeOf(PSECURITY_DESCRIPTOR descriptor);

}  // namespace winapi_internal
