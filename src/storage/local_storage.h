// The document store: JSON documents addressed by a folder and a name, and the names it builds.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace faxapi {

class PrinterHandle;

// The per-user settings document.
inline constexpr WCHAR kLocalDataFolder[] = WT("gui\\config\\");
inline constexpr WCHAR kLocalDataName[] = WT("localdata");

// "/" becomes "\", and a "\" is appended unless the text is empty or already ends with one.
WString NormalizeStorageFolder(WStringView folder);
// The name with ".json" appended when it holds no "." at all.
WString MakeDocumentFileName(WStringView name);
// The folder unchanged, "/", then the document file name.
WString MakeDocumentCacheKey(WStringView folder, WStringView name);
// The "JSON Syntax Error" message box: the path, an empty line and the parser's messages.
void ShowJsonSyntaxError(const WString& path, const WString& messages);

// The documents of one printer and user: on disk in the per-user folder, in memory when a disk
// write failed, and in the driver's read-only archive. Used on one thread; every disk access
// runs under the path's machine-wide mutex.
class LocalStorage {
 public:
  // The layer over the driver's read-only zip archive (local_storage_read_only.h).
  class ReadOnly;

  // Throws allocation_error "Bad Allocation : LocalStorage" when the store cannot be made and
  // "Bad Allocation : LocalStorage::ReadOnly" when its read-only layer cannot be made.
  static std::shared_ptr<LocalStorage> Create(const WString& driver_name,
                                              const WString& printer_directory_name,
                                              const WString& archive_path,
                                              const std::vector<WString>& extension_names,
                                              const WString& archive_kind);

  LocalStorage(WString driver_name, WString printer_directory_name);
  virtual ~LocalStorage();
  LocalStorage(const LocalStorage&) = delete;
  LocalStorage& operator=(const LocalStorage&) = delete;

  ReadOnly* GetReadOnly() const { return read_only_.get(); }
  // The per-user folder (ending in "\"), made on the first call and kept.
  const WString& GetUserFolder();

  // On disk or held in memory; the archive is not asked.
  bool Exists(const WString& folder, const WString& name);
  // mode 1: disk and memory copies only; any other mode falls back to the archive's entry.
  bool ReadFile(std::vector<std::uint8_t>& out, const WString& folder, const WString& name,
                int mode);
  // Writes the local data document. When the disk write fails the bytes are kept in memory for
  // later reads of this store and the answer is false. The cached document is not touched.
  bool WriteLocalData(const std::vector<std::uint8_t>& bytes);
  // The user's own local data document (disk or memory), parsed; a parse error is shown in a
  // "JSON Syntax Error" box. An empty document parses as null.
  bool ReadLocalDataDocument(Json::Value& out);
  // Never null: the user's document, else the archive's, else null; the first answer is kept
  // for the store's lifetime.
  const Json::Value* GetLocalDataDocument();

 private:
  // The per-user folder followed by the relative path; empty when the relative path would leave
  // the folder.
  WString DiskPath(const WString& relative_path);

  std::map<WString, Json::Value> documents_;
  std::shared_ptr<ReadOnly> read_only_;
  WString driver_name_;
  WString printer_directory_name_;
  WString user_folder_;
  std::map<WString, std::vector<std::uint8_t>> memory_copies_;
};

// The normalised folder followed by the document file name.
WString MakeDocumentRelativePath(WStringView folder, WStringView name);

// What every creator of a store takes its extension names from; the list starts empty and
// nothing fills it.
class StorageParams {
 public:
  StorageParams(HMODULE module, PrinterHandle* printer);
  virtual ~StorageParams();

  std::vector<WString> GetExtensionNames() const { return extension_names_; }

 private:
  std::vector<WString> extension_names_;
};

}  // namespace faxapi
