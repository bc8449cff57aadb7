// The reader of the driver's zip archives (over minizip): the entry names and their index, an
// entry read by name or by a remembered position, an entry's date and time. Entry names and the
// archive's path are in the system code page. Nothing here throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locked_file.h"
#include "core/platform.h"

namespace faxapi {

// Where an entry's record lies in the central directory and its number there: enough to return
// to the entry without searching for its name.
struct ZipEntryPosition {
  std::uint32_t directory_position = 0;
  std::uint32_t entry_number = 0;

  bool operator==(const ZipEntryPosition&) const = default;
};

// What the central directory records of an entry's content.
struct ZipEntrySummary {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;

  bool operator==(const ZipEntrySummary&) const = default;
};

// Lower-case entry name to its position.
using ZipEntryIndex = std::map<WString, ZipEntryPosition>;

// "\" becomes "/", then a leading "./" (or else one leading "/") is removed, and the ASCII
// letters are lower-cased.
WString NormalizeEntryName(WStringView name);

class ZipArchive {
 public:
  // The largest entry that is read. The driver's documents and plug-in modules are a few
  // megabytes at most; an entry that claims more is refused before anything is inflated, so
  // that a small archive cannot make a reader inflate gigabytes.
  static constexpr std::uint64_t kMaxEntrySize = std::uint64_t{64} << 20;

  // A reader on the archive at the path (up to its first NUL), or null when the file cannot be
  // opened as a zip archive.
  static std::unique_ptr<ZipArchive> Open(const WString& path);

  ZipArchive() = default;
  // Closes the current entry and the archive.
  virtual ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The index's names, in index order (folders left out).
  virtual std::vector<WString> ListNames();
  virtual ZipEntryIndex GetIndex();
  // The entry's date and time; {0, 1, 1, 0, 0, 0} when it is not found.
  virtual DateTimeStamp GetEntryTime(const WString& name);
  // The whole entry at the position into bytes; on failure (no entry there, a damaged entry, a
  // size or checksum that does not match, a size above kMaxEntrySize) bytes is left empty.
  virtual bool ReadAt(const ZipEntryPosition& position, std::vector<std::uint8_t>& bytes);
  // The recorded size and CRC-32 of the entry at the position; nothing when there is none.
  std::optional<ZipEntrySummary> SummaryAt(const ZipEntryPosition& position);
  // The whole entry of that name (any ASCII case, "\" or "/", with or without a leading "./"),
  // through the index once it is built, else by a name search.
  virtual bool Read(const WString& name, std::vector<std::uint8_t>& bytes);
  // Opens the archive, closing one opened before.
  virtual bool OpenFile(const WString& path);
  // The lower-case name of the current entry; empty for a folder or an unreadable entry.
  virtual WString CurrentEntryName();

  // As ReadAt, when the entry at the position has that lower-case name; false otherwise.
  bool ReadNamedAt(const ZipEntryPosition& position, const WString& name,
                   std::vector<std::uint8_t>& bytes);

 private:
  void Close();
  void BuildIndex();
  // Makes the entry of that (normalised) name the current one, ASCII case ignored.
  bool Locate(const WString& normalized_name);
  bool ReadCurrentEntry(std::vector<std::uint8_t>& bytes);

  void* archive_ = nullptr;  // minizip's unzFile
  ZipEntryIndex index_;
};

}  // namespace faxapi
