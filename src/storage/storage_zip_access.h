// File access over a zip archive: every operation opens the archive afresh and closes it again,
// so the file is not held open between calls. Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "storage/storage_access.h"
#include "storage/zip_archive.h"

namespace faxapi {

class StorageZipAccess : public StorageAccessIF {
 public:
  StorageZipAccess() = default;
  ~StorageZipAccess() override = default;

  // With an empty folder every entry name; otherwise the names that begin with the folder
  // (lower-cased, "/" separators, a leading "./" or "/" removed; no separator is added), in
  // index order.
  std::vector<WString> ListFiles(const WString& folder) override;
  bool ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) override;
  // The archive is read-only: always false.
  bool WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) override;
  // For an empty name the archive file's own last-write time (LockedGetFileStamp, without
  // opening the archive: {1601, 1, 1, 0, 0, 0} for a missing file), else the entry's time;
  // {0, 1, 1, 0, 0, 0} without an archive path, or for an entry that cannot be found.
  DateTimeStamp GetFileTime(const WString& name) override;

  ZipEntryIndex GetIndex();
  bool ReadAt(const ZipEntryPosition& position, std::vector<std::uint8_t>& bytes);
  // The entry at the position only when it bears that lower-case name.
  bool ReadNamedAt(const ZipEntryPosition& position, const WString& name,
                   std::vector<std::uint8_t>& bytes);
  std::optional<ZipEntrySummary> SummaryAt(const ZipEntryPosition& position);

  const WString& archive_path() const { return archive_path_; }
  void SetArchivePath(const WString& path) { archive_path_ = path; }

 private:
  WString archive_path_;
};

}  // namespace faxapi
