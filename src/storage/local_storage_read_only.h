// The document store's layer over a read-only zip archive (the metadata archive "cfz", the
// plug-in repository "dlz"): entries found through an index of their names, kept in a cache file
// in the driver's common folder, JSON entries parsed and cached, extension overlays laid over
// the base document. Nothing here throws.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/locked_file.h"
#include "core/platform.h"
#include "storage/local_storage.h"
#include "storage/storage_zip_access.h"
#include "storage/zip_archive.h"

namespace faxapi {

class LocalStorage::ReadOnly {
 public:
  // Requests the base document only: no extension name can equal it.
  static constexpr WCHAR kBaseMarker[] = WT("\\/:*\"<>|");

  // Empty on any failure. The per-user folder is not used by the layer; the archive path is
  // given to the data source when it is not empty.
  static std::shared_ptr<ReadOnly> Create(const WString& archive_path,
                                          const std::vector<WString>& extension_names,
                                          const WString& user_folder, const WString& common_folder,
                                          const WString& archive_kind);

  ReadOnly(std::shared_ptr<StorageZipAccess> source, std::vector<WString> extension_names,
           WString common_folder, WString archive_kind);
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;

  // The archive file's last-write time; {0, 1, 1, 0, 0, 0} without a data source.
  DateTimeStamp GetArchiveTime();
  // The parsed document, kept by the layer; null for an empty name, a missing entry or a parse
  // error (shown in a "JSON Syntax Error" box, again at the next request).
  const Json::Value* GetDocument(const WString& folder, const WString& name);
  // The entry's bytes: with an empty extension the base entry, else the first extension that
  // holds it; with an extension name that extension's entry; with kBaseMarker the base only.
  // out is empty on failure.
  bool ReadEntry(std::vector<std::uint8_t>& out, const WString& folder, const WString& name,
                 const WString& extension);
  // The recorded size and CRC-32 of the entry that ReadEntry with an empty extension reads;
  // nothing when the archive holds no such entry.
  std::optional<ZipEntrySummary> GetEntrySummary(const WString& folder, const WString& name);
  // The base document (null when absent) with each extension's overlay merged over it; false
  // when neither is found or one does not parse.
  bool LoadDocument(Json::Value& out, const WString& folder, const WString& name);

  // Fills the index, from the cache file when its time equals the archive's and its content
  // holds, else from the archive (writing the cache file anew); nothing once filled.
  void LoadIndex();
  // LoadIndex, then the entry for the extension: kBaseMarker the base only, an extension name
  // that extension only, empty the base and then each extension in order.
  std::optional<ZipEntryPosition> FindEntry(const WString& folder, const WString& name,
                                            const WString& extension);
  // The index's entry for the key of (folder, name, extension); kBaseMarker and the empty text
  // both mean the base.
  std::optional<ZipEntryPosition> LookupKey(const WString& folder, const WString& name,
                                            const WString& extension) const;

  // The lower-case key of an entry: "extension/" and the name and "/" for an extension, then the
  // folder with "/" separators closed by "/", then the document file name.
  static WString MakeEntryKey(const WString& folder, const WString& name, const WString& extension);
  // The common folder, the archive kind and "_index.dat".
  WString IndexCachePath() const;
  const ZipEntryIndex& index() const { return index_; }

 private:
  // Reads every entry of a trusted cache file into the index; false when it is not trusted.
  bool LoadIndexCache(const WString& path, const DateTimeStamp& archive_time);
  void SaveIndexCache(const WString& path, const DateTimeStamp& archive_time) const;
  // The index from the archive, written to the cache file.
  void RebuildIndex();
  // Parses bytes up to their first NUL; a parse error shows the box with the path.
  static bool ParseDocument(const std::vector<std::uint8_t>& bytes, const WString& path,
                            Json::Value& out);

  std::shared_ptr<StorageZipAccess> source_;
  std::vector<WString> extension_names_;
  std::map<WString, Json::Value> documents_;
  WString common_folder_;
  WString archive_kind_;
  ZipEntryIndex index_;
  // The index came from the cache file: its time alone vouches for it.
  bool index_from_cache_ = false;
};

}  // namespace faxapi
