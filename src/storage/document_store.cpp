// The document store's own documents: the per-user folder, memory copies of failed writes and
// the local data document.
#include <json/reader.h>

#include <new>

#include "core/errors.h"
#include "core/locked_file.h"
#include "core/wide_text.h"
#include "storage/local_storage.h"
#include "storage/local_storage_read_only.h"
#include "storage/storage_folders.h"

namespace faxapi {
namespace {

// A component that Windows would resolve to the parent folder ("..", and ".." with trailing dots
// or blanks, which it strips).
bool IsParentComponent(WStringView component) {
  if (component.find(WT("..")) != 0) return false;
  return component.find_first_not_of(WT(". ")) == WStringView::npos;
}

// Whether the relative path stays inside the folder it is appended to: no parent components and
// no drive or stream colon.
bool StaysInside(WStringView relative_path) {
  if (relative_path.find(WT(':')) != WStringView::npos) return false;
  std::size_t start = 0;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find_first_of(WT("\\/"), start);
    if (end == WStringView::npos) end = relative_path.size();
    if (IsParentComponent(relative_path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

WString MakeDocumentRelativePath(WStringView folder, WStringView name) {
  return NormalizeStorageFolder(folder) + MakeDocumentFileName(name);
}

std::shared_ptr<LocalStorage> LocalStorage::Create(const WString& driver_name,
                                                   const WString& printer_directory_name,
                                                   const WString& archive_path,
                                                   const std::vector<WString>& extension_names,
                                                   const WString& archive_kind) {
  std::shared_ptr<LocalStorage> store;
  try {
    store = std::make_shared<LocalStorage>(driver_name, printer_directory_name);
  } catch (const std::bad_alloc&) {
    ThrowBadAllocation("Bad Allocation : LocalStorage");
  }
  const WString common_folder = MakeStorageFolderPath(driver_name, WT("_common"), true);
  const WString user_folder = MakeStorageFolderPath(driver_name, printer_directory_name, false);
  store->read_only_ =
      ReadOnly::Create(archive_path, extension_names, user_folder, common_folder, archive_kind);
  if (!store->read_only_) ThrowBadAllocation("Bad Allocation : LocalStorage::ReadOnly");
  return store;
}

LocalStorage::LocalStorage(WString driver_name, WString printer_directory_name)
    : driver_name_(std::move(driver_name)),
      printer_directory_name_(std::move(printer_directory_name)) {}

LocalStorage::~LocalStorage() = default;

const WString& LocalStorage::GetUserFolder() {
  if (user_folder_.empty()) {
    user_folder_ = MakeStorageFolderPath(driver_name_, printer_directory_name_, false);
  }
  return user_folder_;
}

WString LocalStorage::DiskPath(const WString& relative_path) {
  if (!StaysInside(relative_path)) return {};
  return GetUserFolder() + relative_path;
}

bool LocalStorage::Exists(const WString& folder, const WString& name) {
  try {
    const WString relative_path = MakeDocumentRelativePath(folder, name);
    if (memory_copies_.contains(relative_path)) return true;
    const WString path = DiskPath(relative_path);
    return !path.empty() && LockedFileExists(path);
  } catch (...) {
    return false;
  }
}

bool LocalStorage::ReadFile(std::vector<std::uint8_t>& out, const WString& folder,
                            const WString& name, int mode) {
  try {
    out.clear();
    const WString relative_path = MakeDocumentRelativePath(folder, name);
    // A copy is held only while the disk lacks its newest bytes.
    if (const auto copy = memory_copies_.find(relative_path); copy != memory_copies_.end()) {
      out = copy->second;
      return true;
    }
    const WString path = DiskPath(relative_path);
    if (!path.empty() && LockedFileExists(path) && LockedReadFile(path, out)) return true;
    out.clear();
    if (mode == 1 || !read_only_) return false;
    return read_only_->ReadEntry(out, folder, name, WT(""));
  } catch (...) {
    out.clear();
    return false;
  }
}

bool LocalStorage::WriteLocalData(const std::vector<std::uint8_t>& bytes) {
  try {
    const WString relative_path = MakeDocumentRelativePath(kLocalDataFolder, kLocalDataName);
    if (LockedWriteFile(DiskPath(relative_path), bytes)) {
      memory_copies_.erase(relative_path);
      return true;
    }
    memory_copies_[relative_path] = bytes;
  } catch (...) {
  }
  return false;
}

bool LocalStorage::ReadLocalDataDocument(Json::Value& out) {
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(bytes, kLocalDataFolder, kLocalDataName, 1)) return false;
    std::string text(bytes.begin(), bytes.end());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    // A document written from no settings at all is empty: nothing to report.
    if (text.empty()) {
      out = Json::Value();
      return true;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(text.data(), text.data() + text.size(), &out, &errors)) return true;
    ShowJsonSyntaxError(MakeDocumentRelativePath(kLocalDataFolder, kLocalDataName),
                        Utf8ToWide(errors));
  } catch (...) {
  }
  return false;
}

const Json::Value* LocalStorage::GetLocalDataDocument() {
  try {
    const WString key = MakeDocumentCacheKey(kLocalDataFolder, kLocalDataName);
    if (const auto cached = documents_.find(key); cached != documents_.end()) {
      return &cached->second;
    }
    Json::Value document;
    if (!ReadLocalDataDocument(document)) {
      document = Json::Value();
      if (read_only_) {
        if (const Json::Value* archived =
                read_only_->GetDocument(kLocalDataFolder, kLocalDataName)) {
          document = *archived;
        }
      }
    }
    return &documents_.emplace(key, std::move(document)).first->second;
  } catch (...) {
    return &Json::Value::nullSingleton();
  }
}

StorageParams::StorageParams(HMODULE, PrinterHandle*) {}

StorageParams::~StorageParams() = default;

}  // namespace faxapi
