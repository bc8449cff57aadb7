/*
 * Finds entries of a zip archive by turning folder, name and extension into one lower-case key and
 * looking that key up in an index of positions. FindEntry fills the index on first use, from a
 * cache file carrying the archive's time or else from the archive, while LookupKey only reads what
 * is already there. ReadEntry fetches the bytes at a position, LoadDocument parses the base and
 * merges the extension overlays over it, and GetDocument keeps the result.
 */
#include "storage/local_storage_read_only.h"

#include <json/reader.h>

#include "core/wide_text.h"
#include "storage/json_helper.h"
#include "storage/serial_buffer.h"

namespace faxapi {
namespace {

constexpr std::size_t kIndexCacheCapacity = 65536;

bool IsBase(const WString& extension) {
  return extension.empty() || extension == LocalStorage::ReadOnly::kBaseMarker;
}

}  // namespace

std::shared_ptr<LocalStorage::ReadOnly> LocalStorage::ReadOnly::Create(
    const WString& archive_path, const std::vector<WString>& extension_names,
    const WString& /*user_folder*/, const WString& common_folder, const WString& archive_kind) {
  try {
    auto source = std::make_shared<StorageZipAccess>();
    if (!archive_path.empty()) source->SetArchivePath(archive_path);
    return std::make_shared<ReadOnly>(std::move(source), extension_names, common_folder,
                                      archive_kind);
  } catch (...) {
    return nullptr;
  }
}

LocalStorage::ReadOnly::ReadOnly(std::shared_ptr<StorageZipAccess> source,
                                 std::vector<WString> extension_names, WString common_folder,
                                 WString archive_kind)
    : source_(std::move(source)),
      extension_names_(std::move(extension_names)),
      common_folder_(std::move(common_folder)),
      archive_kind_(std::move(archive_kind)) {}

DateTimeStamp LocalStorage::ReadOnly::GetArchiveTime() {
  return source_ ? source_->GetFileTime(WT("")) : DateTimeStamp{};
}

WString LocalStorage::ReadOnly::MakeEntryKey(const WString& folder, const WString& name,
                                             const WString& extension) {
  WString key;
  // Folder "gui\config", name "Data" and extension "Ext" give
  // "extension/ext/gui/config/data.json"; the base key is "gui/config/data.json". As the whole key
  // is lower-cased, a lookup can only hit index keys that are lower case too.
  if (!IsBase(extension)) key = WT("extension/") + extension + WT("/");
  key += EnsureTrailingChar(SetPathSeparators(folder, WT('/')), WT('/'));
  key += MakeDocumentFileName(name);
  return ToLowerAscii(key);
}

WString LocalStorage::ReadOnly::IndexCachePath() const {
  // No separator is added here, so common_folder_ must already end with one.
  return common_folder_ + archive_kind_ + WT("_index.dat");
}

bool LocalStorage::ReadOnly::LoadIndexCache(const WString& path,
                                            const DateTimeStamp& archive_time) {
  // The times must be equal; a cache file newer than the archive is refused as well.
  if (!LockedGetFileStamp(path).Equals(archive_time)) return false;
  std::vector<std::uint8_t> bytes;
  if (!LockedReadFile(path, bytes)) return false;
  SerialBuffer buffer;
  std::uint64_t count = 0;
  if (!buffer.Load(bytes.data(), bytes.size()) || buffer.AtEnd() || !buffer.ReadUInt64(count) ||
      count == 0) {
    return false;
  }
  // Each entry takes bytes of the file, so a count larger than the file ends at its end.
  for (std::uint64_t i = 0; i < count; ++i) {
    const WCHAR* key = buffer.ReadWideString();
    ZipEntryPosition position;
    if (!key || !buffer.ReadUInt32(position.directory_position) ||
        !buffer.ReadUInt32(position.entry_number)) {
      // Entries read so far stay in index_; LoadIndex answers false with RebuildIndex, which
      // replaces the whole map.
      return false;
    }
    index_.emplace(key, position);
  }
  return true;
}

void LocalStorage::ReadOnly::SaveIndexCache(const WString& path,
                                            const DateTimeStamp& archive_time) const {
  SerialBuffer buffer;
  if (!buffer.Init(kIndexCacheCapacity)) return;
  // The order of the fields is the file format: LoadIndexCache reads the count, then key,
  // directory position and entry number per entry, so both must change together.
  buffer.WriteUInt64(index_.size());
  for (const auto& [key, position] : index_) {
    buffer.WriteWideString(key.c_str());
    buffer.WriteUInt32(position.directory_position);
    buffer.WriteUInt32(position.entry_number);
  }
  // A write that failed leaves the buffer unfinished: no file with an entry missing.
  if (!buffer.Finish()) return;
  const auto content = buffer.Content();
  if (LockedWriteFile(path, std::vector<std::uint8_t>(content.begin(), content.end()))) {
    // Stamped after the write, since writing sets a new file time. If stamping fails, the time
    // normally differs from the archive's and the next load rebuilds the index.
    LockedSetFileStamp(path, archive_time);
  }
}

void LocalStorage::ReadOnly::RebuildIndex() {
  // Cleared before the archive is read, so that ReadEntry does not rebuild again for the same
  // cached index even if GetIndex throws.
  index_from_cache_ = false;
  index_ = source_ ? source_->GetIndex() : ZipEntryIndex{};
  SaveIndexCache(IndexCachePath(), GetArchiveTime());
}

void LocalStorage::ReadOnly::LoadIndex() {
  // An index that came out empty counts as not filled, so the next lookup tries again.
  if (!index_.empty()) return;
  try {
    index_from_cache_ = LoadIndexCache(IndexCachePath(), GetArchiveTime());
    if (!index_from_cache_) RebuildIndex();
  } catch (...) {
    // The index keeps what it holds; lookups answer from it.
  }
}

std::optional<ZipEntryPosition> LocalStorage::ReadOnly::LookupKey(const WString& folder,
                                                                  const WString& name,
                                                                  const WString& extension) const {
  const auto found = index_.find(MakeEntryKey(folder, name, extension));
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::optional<ZipEntryPosition> LocalStorage::ReadOnly::FindEntry(const WString& folder,
                                                                  const WString& name,
                                                                  const WString& extension) {
  LoadIndex();
  if (!extension.empty()) return LookupKey(folder, name, extension);
  if (auto base = LookupKey(folder, name, kBaseMarker)) return base;
  for (const WString& extension_name : extension_names_) {
    // An empty name would only repeat the base key that has just missed.
    if (extension_name.empty()) continue;
    if (auto overlay = LookupKey(folder, name, extension_name)) return overlay;
  }
  return std::nullopt;
}

bool LocalStorage::ReadOnly::ReadEntry(std::vector<std::uint8_t>& out, const WString& folder,
                                       const WString& name, const WString& extension) {
  out.clear();
  try {
    // With the empty text FindEntry could return an extension's position while MakeEntryKey builds
    // the base key; the marker keeps position and key on the same entry.
    const WString wanted = extension.empty() ? WString(kBaseMarker) : extension;
    if (auto position = FindEntry(folder, name, wanted); position && source_) {
      const WString key = MakeEntryKey(folder, name, wanted);
      if (source_->ReadNamedAt(*position, key, out)) return true;
      // An archive replaced within the second of the cache file's time leaves the time alone:
      // a position that holds another entry, or none, makes the index come from the archive.
      if (index_from_cache_) {
        RebuildIndex();
        // The old position belonged to the replaced index, so it is looked up afresh; the key
        // itself does not change.
        position = LookupKey(folder, name, wanted);
        if (position && source_->ReadNamedAt(*position, key, out)) return true;
      }
    }
    // Tests the caller's extension, not wanted: a request with kBaseMarker stops at the base. The
    // calls below pass a non-empty name, so the recursion goes one level deep.
    if (extension.empty()) {
      for (const WString& extension_name : extension_names_) {
        if (!extension_name.empty() && ReadEntry(out, folder, name, extension_name)) return true;
      }
    }
  } catch (...) {
  }
  // A failed attempt may have left bytes in out.
  out.clear();
  return false;
}

std::optional<ZipEntrySummary> LocalStorage::ReadOnly::GetEntrySummary(const WString& folder,
                                                                       const WString& name) {
  try {
    // The empty text searches the base first and then the extensions in list order, the same order
    // in which ReadEntry falls back.
    const auto position = FindEntry(folder, name, WT(""));
    if (position && source_) return source_->SummaryAt(*position);
  } catch (...) {
  }
  return std::nullopt;
}

bool LocalStorage::ReadOnly::ParseDocument(const std::vector<std::uint8_t>& bytes,
                                           const WString& path, Json::Value& out) {
  std::string text(bytes.begin(), bytes.end());
  // The bytes of "{}", a NUL and "ab" leave the text "{}"; without a NUL the full size stays.
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  // The reader writes straight into out, which may hold part of a document after an error, so
  // callers must drop it on false.
  if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
  ShowJsonSyntaxError(path, Utf8ToWide(errors));
  return false;
}

bool LocalStorage::ReadOnly::LoadDocument(Json::Value& out, const WString& folder,
                                          const WString& name) {
  try {
    bool taken = false;
    std::vector<std::uint8_t> bytes;
    // With an empty extension ReadEntry could deliver an overlay as the base, and the loop below
    // would then merge that overlay a second time.
    if (ReadEntry(bytes, folder, name, kBaseMarker)) {
      if (!ParseDocument(bytes, NormalizeStorageFolder(folder) + name, out)) return false;
      taken = true;
    }
    for (const WString& extension_name : extension_names_) {
      // An extension without this entry is skipped, whereas an overlay that does not parse fails
      // the whole document.
      if (extension_name.empty() || !ReadEntry(bytes, folder, name, extension_name)) continue;
      Json::Value overlay;
      // This path is only shown in the message box; the entry was found by its key.
      const WString path = NormalizeStorageFolder(WT("extension/") + extension_name) +
                           NormalizeStorageFolder(folder) + name;
      if (!ParseDocument(bytes, path, overlay)) return false;
      // Overlays apply in list order, so later ones win: a number 1 in the base, 2 in the first
      // overlay and 3 in the second ends as 3.
      JsonMerge(out, overlay);
      taken = true;
    }
    return taken;
  } catch (...) {
    return false;
  }
}

const Json::Value* LocalStorage::ReadOnly::GetDocument(const WString& folder, const WString& name) {
  // Without this test an empty name would become the document ".json".
  if (name.empty()) return nullptr;
  try {
    const WString key = MakeDocumentCacheKey(folder, name);
    if (const auto cached = documents_.find(key); cached != documents_.end()) {
      return &cached->second;
    }
    Json::Value document;
    // A failure is not cached, so the next request reads the archive again. MakeEntryKey completes
    // the name once more without effect, as it now holds a dot.
    if (!LoadDocument(document, folder, MakeDocumentFileName(name))) return nullptr;
    // Map nodes do not move when others are added and nothing here erases them, so the pointer
    // stays valid as long as this layer lives.
    return &documents_.emplace(key, std::move(document)).first->second;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace faxapi
