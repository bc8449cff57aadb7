#include "capabilities/media_type_db.h"

#include <json/value.h>

#include <new>

#include "capabilities/metadata_archive.h"
#include "capabilities/metadata_cache.h"
#include "core/errors.h"
#include "storage/json_helper.h"

namespace faxapi {

namespace {

constexpr std::size_t kInitialCacheSize = 8192;
// The smallest record of one media type: three empty texts and two log identifiers.
constexpr std::size_t kSmallestRecord = 3 * 4 + 2 * 4;

bool IsInteger(const Json::Value& value) {
  return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// A JSON integer cut to 32 bits.
DWORD LogId(const Json::Value& value) {
  return value.type() == Json::intValue ? static_cast<DWORD>(value.asLargestInt())
                                        : static_cast<DWORD>(value.asLargestUInt());
}

WString CachePath(PrinterHandle* printer) {
  const WString folder = DriverCommonFolder(printer);
  return folder.empty() ? folder : folder + kMediaTypeCache;
}

}  // namespace

MediaTypeDB* MediaTypeDB::Create(HMODULE configuration_module, ModuleLock* lock,
                                 PrinterHandle* printer, bool platform) {
  return new (std::nothrow) MediaTypeDB(configuration_module, lock, printer, platform);
}

MediaTypeDB::MediaTypeDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                         bool platform)
    : configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      platform_(platform) {}

MediaTypeDB::~MediaTypeDB() = default;

void MediaTypeDB::SetPlatformType(bool platform) { platform_ = platform; }

const WCHAR* MediaTypeDB::GetJobCmd(const WCHAR* name) {
  const std::ptrdiff_t at = Find(name);
  return at < 0 ? nullptr : job_commands_[at];
}

const WCHAR* MediaTypeDB::GetPdlCmd(const WCHAR* name) {
  const std::ptrdiff_t at = Find(name);
  return at < 0 ? nullptr : pdl_commands_[at];
}

bool MediaTypeDB::GetLogId(const WCHAR* name, DWORD* first, DWORD* second) {
  if (!first || !second) return false;
  const std::ptrdiff_t at = Find(name);
  if (at < 0) return false;
  *first = first_log_ids_[at];
  *second = second_log_ids_[at];
  return true;
}

std::ptrdiff_t MediaTypeDB::Find(const WCHAR* name) {
  if (!name || !EnsureLoaded()) return -1;
  const WStringView wanted(name);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] && wanted == names_[i]) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

bool MediaTypeDB::EnsureLoaded() {
  if (loaded_) return true;
  try {
    loaded_ = Load() || (Build() && Load());
  } catch (...) {
    loaded_ = false;
  }
  if (!loaded_) {
    Clear();
    buffer_.Init(0);
  }
  return loaded_;
}

void MediaTypeDB::Clear() {
  names_.clear();
  job_commands_.clear();
  pdl_commands_.clear();
  first_log_ids_.clear();
  second_log_ids_.clear();
}

bool MediaTypeDB::Load() {
  Clear();
  if (buffer_.Remaining() == 0) {
    const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
    if (!archive) return false;
    LoadMetadataCache(CachePath(printer_), archive->GetArchiveTime(), buffer_);
  }
  if (buffer_.Remaining() == 0) return false;

  // A content that ends before its last field is refused, so that the cache is built anew.
  std::uint64_t count = 0;
  if (!buffer_.ReadUInt64(count) || count > buffer_.Remaining() / kSmallestRecord) {
    buffer_.Init(0);
    return false;
  }
  const auto n = static_cast<std::size_t>(count);
  try {
    names_.reserve(n);
    job_commands_.reserve(n);
    pdl_commands_.reserve(n);
    first_log_ids_.reserve(n);
    second_log_ids_.reserve(n);
  } catch (const std::bad_alloc&) {
    Clear();
    buffer_.Init(0);
    return false;
  }
  bool complete = true;
  for (auto* texts : {&names_, &job_commands_, &pdl_commands_}) {
    for (std::size_t i = 0; i < n; ++i) {
      const WCHAR* text = buffer_.ReadWideString();
      complete = complete && text;
      texts->push_back(text);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    complete = buffer_.ReadUInt32(first) && buffer_.ReadUInt32(second) && complete;
    first_log_ids_.push_back(first);
    second_log_ids_.push_back(second);
  }
  if (!complete) {
    Clear();
    buffer_.Init(0);
    return false;
  }
  return true;
}

bool MediaTypeDB::Build() {
  const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
  if (!archive) return false;
  const Json::Value* document = archive->GetDocument(kMediaTypeFolder, kMediaTypeDocument);
  if (!document) return false;
  // "mediatype_information 's format is illegal."
  if (!document->isObject() || document->size() != 1) return false;
  // Any other single member holds no media-type table: the cache is built empty.
  const Json::Value* common = JsonFindMember(*document, WT("common"));
  const Json::Value empty(Json::objectValue);
  const Json::Value& table = common && common->isObject() ? *common : empty;
  std::vector<WString> names = JsonPathGetMemberNames(table, WT(""));

  if (!buffer_.Init(kInitialCacheSize)) return false;
  buffer_.WriteUInt64(names.size());
  for (const auto& name : names) buffer_.WriteWideString(name.c_str());
  for (const WCHAR* key : {WT(".%.jobcmd"), WT(".%.pdlcmd")}) {
    for (const auto& name : names) {
      buffer_.WriteWideString(JsonPathGetString(table, key, PathArgsFromKey(name)).c_str());
    }
  }
  for (const auto& name : names) {
    const Json::Value& ids = JsonPathResolve(table, WT(".%.logid"), PathArgsFromKey(name));
    const bool pair = ids.isArray() && ids.size() == 2 && IsInteger(ids[0]) && IsInteger(ids[1]);
    buffer_.WriteUInt32(pair ? LogId(ids[0]) : 0);
    buffer_.WriteUInt32(pair ? LogId(ids[1]) : 0);
  }
  if (buffer_.failed()) {
    buffer_.Init(0);
    return false;
  }
  SaveMetadataCache(CachePath(printer_), buffer_, archive->GetArchiveTime());
  return true;
}

}  // namespace faxapi
