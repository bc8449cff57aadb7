#include "storage/module_file_cache.h"

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/locked_file.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "storage/local_storage.h"
#include "storage/local_storage_read_only.h"
#include "storage/storage_folders.h"

namespace faxapi {
namespace {

// Whether a path below the extraction folder stays inside it: not empty, no drive or stream
// colon, no root, and no component that Windows resolves to the parent (".." with any trailing
// dots or blanks) or that names the folder itself.
bool StaysInside(WStringView relative_path) {
  if (relative_path.empty() || relative_path.find(WT(':')) != WStringView::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= relative_path.size()) {
    std::size_t end = relative_path.find_first_of(WT("\\/"), start);
    if (end == WStringView::npos) end = relative_path.size();
    const WStringView component = relative_path.substr(start, end - start);
    if (component.empty() || component.find_first_not_of(WT(". ")) == WStringView::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// Whether the local file holds the entry's content: its size and CRC-32. Anyone may write into
// the common folder, so a copy's time alone does not make it the repository's.
bool HoldsEntry(const WString& local_path, const ZipEntrySummary& entry) {
  if (entry.size > ZipArchive::kMaxEntrySize) return false;  // never extracted either
  std::uint64_t size = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  const bool read = LockedReadFilePieces(local_path, [&](const std::uint8_t* piece, std::size_t n) {
    size += n;
    if (size > entry.size) return false;  // longer than the entry: not its content
    crc = crc32(crc, piece, static_cast<uInt>(n));
    return true;
  });
  return read && size == entry.size && static_cast<std::uint32_t>(crc) == entry.crc32;
}

}  // namespace

ModuleFileCache::ModuleFileCache(ModuleLock* lock, HMODULE configuration_module,
                                 PrinterHandle* printer)
    : lock_(lock),
      configuration_module_(configuration_module),
      printer_(printer),
      repository_path_(GetConfiguredFilePath(configuration_module, kPluginRepository)) {}

ModuleFileCache::~ModuleFileCache() = default;

void ModuleFileCache::Prepare() {
  if (!lock_ || !printer_ || (!extraction_folder_.empty() && store_)) return;
  const WCHAR* driver_name = printer_->GetDriverName();
  const WString driver = driver_name ? driver_name : WT("");
  extraction_folder_ =
      MakeStorageFolderPath(driver, WT("_common"), true) + archive_kind_ + WT("\\");
  store_ = LocalStorage::Create(driver, GetPrinterDirectoryName(printer_, lock_), repository_path_,
                                StorageParams(configuration_module_, printer_).GetExtensionNames(),
                                archive_kind_);
}

WString ModuleFileCache::GetLocalPath(const WString& folder, const WString& entry_name,
                                      const WString& local_name) {
  Prepare();
  if (!store_ || !store_->GetReadOnly()) return {};
  // The names come from the driver's documents: a copy is never written outside the folder.
  const WString relative_path =
      NormalizeStorageFolder(folder) + (local_name.empty() ? entry_name : local_name);
  if (!StaysInside(relative_path)) return {};
  const WString local_path = extraction_folder_ + relative_path;

  LocalStorage::ReadOnly& repository = *store_->GetReadOnly();
  const std::optional<ZipEntrySummary> entry = repository.GetEntrySummary(folder, entry_name);
  if (!entry) return {};  // whatever lies in the folder under that name is not the driver's
  const DateTimeStamp archive_time = repository.GetArchiveTime();
  if (LockedFileExists(local_path) && LockedGetFileStamp(local_path).Equals(archive_time) &&
      HoldsEntry(local_path, *entry)) {
    return local_path;
  }
  std::vector<std::uint8_t> bytes;
  if (!repository.ReadEntry(bytes, folder, entry_name, WT(""))) return {};
  if (!LockedWriteFile(local_path, bytes) || !LockedSetFileStamp(local_path, archive_time)) {
    return {};
  }
  return local_path;
}

}  // namespace faxapi
