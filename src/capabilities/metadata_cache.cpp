/*
 * Keeps a SerialBuffer in a file whose last-write time serves as its version: loading accepts the
 * file only when that time equals the archive's.
 */
#include "capabilities/metadata_cache.h"

#include <cstdint>
#include <vector>

namespace faxapi {

bool LoadMetadataCache(const WString& path, const DateTimeStamp& archive_time,
                       SerialBuffer& buffer) {
  if (path.empty() || !LockedGetFileStamp(path).Equals(archive_time)) return false;
  std::vector<std::uint8_t> bytes;
  if (!LockedReadFile(path, bytes) || bytes.size() > SerialBuffer::kMaxCapacity) return false;
  return buffer.Load(bytes.data(), bytes.size());
}

bool SaveMetadataCache(const WString& path, SerialBuffer& buffer,
                       const DateTimeStamp& archive_time) {
  if (!buffer.Finish()) return false;
  const auto content = buffer.Content();
  const std::vector<std::uint8_t> bytes(content.begin(), content.end());
  // The stamp comes last, because writing the file changes its last-write time.
  return !path.empty() && LockedWriteFile(path, bytes) && LockedSetFileStamp(path, archive_time);
}

}  // namespace faxapi
