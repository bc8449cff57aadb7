// File operations under the machine-wide mutex of the path they touch, and the file time stamp.
// None throws; failures are results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "core/platform.h"

namespace faxapi {

// A file time in UTC to the second.
struct DateTimeStamp {
  std::uint16_t year = 0;
  std::uint16_t month = 1;
  std::uint16_t day = 1;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;

  // All six fields equal.
  bool Equals(const DateTimeStamp& other) const { return *this == other; }
  bool operator==(const DateTimeStamp&) const = default;
};

// Makes every missing folder of the path (pieces between "\"); always true.
bool LockedCreateDirectoryTree(const WString& folder);
bool LockedIsDirectory(const WString& path);
// The files below folder (ending in "\"), depth first, as full paths written with "/"; folders
// are entered under their own mutexes, symbolic links to folders are not followed.
std::vector<WString> LockedListFiles(const WString& folder);
// The whole file into bytes; a missing or unreadable file empties bytes and gives false.
bool LockedReadFile(const WString& path, std::vector<std::uint8_t>& bytes);
// The whole file in pieces of at most 32 KiB, each handed to take in order; false when the file
// is missing or unreadable or take answers false.
bool LockedReadFilePieces(const WString& path,
                          const std::function<bool(const std::uint8_t*, std::size_t)>& take);
// As LockedReadFile, but only a file whose owner IsTrustedOwner accepts is read: a file that
// another user could have planted gives false.
bool LockedReadTrustedFile(const WString& path, std::vector<std::uint8_t>& bytes);
// Makes the parent folders, then writes the file anew; true when every byte was written. With a
// descriptor, a file already there is deleted first, so that the file is made new with that
// descriptor and the writer as its owner (an overwritten file would keep both); false when it
// cannot be deleted.
bool LockedWriteFile(const WString& path, const std::vector<std::uint8_t>& bytes,
                     PSECURITY_DESCRIPTOR descriptor = nullptr);
// Whether an entry with the path's last component exists (ASCII case ignored, no wildcards).
bool LockedFileExists(const WString& path);
bool LockedDeleteFile(const WString& path);
// Copies over an existing target, making the target's folders; the two mutexes are taken in
// the order of their names.
bool LockedCopyFile(const WString& source, const WString& target);
// The last-write time; {1601, 1, 1, 0, 0, 0} for a missing entry, the default stamp when the
// mutex cannot be made.
DateTimeStamp LockedGetFileStamp(const WString& path);
// The last-write time when the entry exists; stamp is untouched otherwise.
bool LockedQueryFileStamp(const WString& path, DateTimeStamp& stamp);
// Sets the creation, last-access and last-write times of an existing file; false for a stamp
// that is not a valid time.
bool LockedSetFileStamp(const WString& path, const DateTimeStamp& stamp);

// "\" to "/" when separator is "/", "/" to "\" when it is "\"; any other separator changes
// nothing.
WString SetPathSeparators(WStringView text, WCHAR separator);
// text with c appended unless text is empty or already ends with c.
WString EnsureTrailingChar(WStringView text, WCHAR c);

}  // namespace faxapi
