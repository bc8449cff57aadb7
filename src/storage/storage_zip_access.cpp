#include "storage/storage_zip_access.h"

#include "core/wide_text.h"

namespace faxapi {

std::vector<WString> StorageZipAccess::ListFiles(const WString& folder) {
  try {
    const auto archive = ZipArchive::Open(archive_path_);
    if (!archive) return {};
    std::vector<WString> names = archive->ListNames();
    if (folder.empty()) return names;
    WString prefix = SetPathSeparators(ToLowerAscii(folder), WT('/'));
    if (prefix.starts_with(WT("./"))) {
      prefix.erase(0, 2);
    } else if (prefix.starts_with(WT("/"))) {
      prefix.erase(0, 1);
    }
    std::vector<WString> selected;
    for (auto& name : names) {
      if (name.starts_with(prefix)) selected.push_back(std::move(name));
    }
    return selected;
  } catch (...) {
    return {};
  }
}

bool StorageZipAccess::ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const auto archive = ZipArchive::Open(archive_path_);
  return archive && archive->Read(name, bytes);
}

bool StorageZipAccess::WriteFile(const WString&, const std::vector<std::uint8_t>&) { return false; }

DateTimeStamp StorageZipAccess::GetFileTime(const WString& name) {
  if (archive_path_.empty()) return DateTimeStamp{};
  if (name.empty()) return LockedGetFileStamp(archive_path_);
  const auto archive = ZipArchive::Open(archive_path_);
  return archive ? archive->GetEntryTime(name) : DateTimeStamp{};
}

ZipEntryIndex StorageZipAccess::GetIndex() {
  const auto archive = ZipArchive::Open(archive_path_);
  return archive ? archive->GetIndex() : ZipEntryIndex{};
}

bool StorageZipAccess::ReadAt(const ZipEntryPosition& position, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const auto archive = ZipArchive::Open(archive_path_);
  return archive && archive->ReadAt(position, bytes);
}

bool StorageZipAccess::ReadNamedAt(const ZipEntryPosition& position, const WString& name,
                                   std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  try {
    const auto archive = ZipArchive::Open(archive_path_);
    return archive && archive->ReadNamedAt(position, name, bytes);
  } catch (...) {
    bytes.clear();
    return false;
  }
}

std::optional<ZipEntrySummary> StorageZipAccess::SummaryAt(const ZipEntryPosition& position) {
  const auto archive = ZipArchive::Open(archive_path_);
  return archive ? archive->SummaryAt(position) : std::nullopt;
}

}  // namespace faxapi
