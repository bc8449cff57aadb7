// The names in host folders by upper-cased name, for the lookups without case of path mapping.
//
// Each process keeps the listing of every folder in which a name was looked up without success,
// and keeps it current with the kernel's notifications of that folder's changes (inotify), from
// every process. Where notifications cannot be had, a listing is trusted only while the folder's
// change time is what it was and lies well in the past, so a change within one tick of the
// file-system clock is never missed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace winapi_internal {

// The names in folder (a host path) that equal name without case, in the order of the folder's
// listing; nothing, with errno set, when the folder cannot be read.
// folder_info, when given, is the folder's stat, just taken.
std::optional<std::vector<std::string>> NamesWithoutCase(const std::string& folder,
                                                         std::u16string_view name,
                                                         const struct stat* folder_info = nullptr);

}  // namespace winapi_internal
