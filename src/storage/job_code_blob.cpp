#include "storage/job_code_blob.h"

#include <json/writer.h>

#include <utility>

#include "core/compression.h"
#include "core/errors.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "core/wide_text.h"
#include "storage/json_helper.h"
#include "storage/local_storage.h"
#include "storage/local_storage_read_only.h"

namespace faxapi {
namespace {

constexpr std::size_t kMinimumBlobSize = 5;
constexpr WCHAR kJobCodeStream[] = WT("jobcode");
constexpr WCHAR kFilterCacheName[] = WT("stream_filter.dat");
constexpr WCHAR kFilterFolder[] = WT("metadata/config/");
constexpr WCHAR kFilterDocument[] = WT("stream_filter.json");
constexpr std::size_t kFilterCacheCapacity = 8192;

}  // namespace

std::unique_ptr<StreamAccess> StreamAccess::Create(std::vector<std::uint8_t>& blob) {
  if (blob.empty()) return nullptr;
  try {
    std::unique_ptr<StreamAccess> view(
        NewOrThrow<StreamAccess>("Bad Allocation : StreamAccess.", blob));
    if (!view->Load()) return nullptr;
    return view;
  } catch (...) {
    return nullptr;
  }
}

StreamAccess::StreamAccess(std::vector<std::uint8_t>& blob) : blob_(blob) {}

StreamAccess::~StreamAccess() {
  Flush();
  document_.reset();
}

bool StreamAccess::Load() {
  if (blob_.size() < kMinimumBlobSize) return false;
  std::vector<std::uint8_t> text;
  if (!DecompressData(blob_.data(), blob_.size(), &text) || text.empty()) return false;
  document_ = JsonHelper::CreateFromBytes(text, WT(""));
  if (!document_) ThrowBadAllocation("Bad Allocation : JsonHelper.");
  return true;
}

WString StreamAccess::GetString(const WString& key) {
  try {
    if (key.empty() || !document_) return {};
    const Json::Value* member = JsonFindMember(document_->document, key);
    if (!member || !member->isString()) return {};
    return Utf8ToWide(member->asString());
  } catch (...) {
    return {};
  }
}

bool StreamAccess::SetString(const WString& key, const WString& text) {
  try {
    if (key.empty() || !document_) return false;
    const WString path = WT(".") + key;
    JsonPathSetString(document_->document, path, text);
    changed_ = true;
    return JsonPathGetString(document_->document, path) == text;
  } catch (...) {
    return false;
  }
}

bool StreamAccess::GetKeys(std::vector<WString>& keys) {
  try {
    if (!document_) return false;
    keys = JsonPathGetMemberNames(document_->document, WT("."));
    return !keys.empty();
  } catch (...) {
    return false;
  }
}

void StreamAccess::Flush() {
  try {
    if (!document_ || !changed_) return;
    Json::FastWriter writer;
    const std::string text = writer.write(document_->document);
    std::vector<std::uint8_t> blob;
    if (CompressData(text.data(), text.size(), &blob)) blob_ = std::move(blob);
  } catch (...) {
  }
}

std::unique_ptr<Serialize> Serialize::Create(HMODULE module, ModuleLock* module_lock,
                                             PrinterHandle* printer, SettingsItemsIF* items) {
  if (!module || !module_lock || !printer || !items) return nullptr;
  try {
    std::unique_ptr<Serialize> serialize(
        NewOrThrow<Serialize>("Bad Allocation : Serialize.", module, module_lock, printer, items));
    if (!serialize->LoadStreamFilter()) return nullptr;
    return serialize;
  } catch (...) {
    return nullptr;
  }
}

Serialize::Serialize(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                     SettingsItemsIF* items)
    : module_(module), module_lock_(module_lock), printer_(printer), items_(items) {}

Serialize::~Serialize() = default;

bool Serialize::LoadStreamFilter() {
  try {
    filter_.reset(NewOrThrow<StringHash>("Bad Allocation : StringHash.", true));
    const WCHAR* const driver = printer_->GetDriverName();
    const StorageParams params(module_, printer_);
    const std::shared_ptr<LocalStorage> storage = LocalStorage::Create(
        driver ? driver : WT(""), GetPrinterDirectoryName(printer_, module_lock_),
        GetConfiguredFilePath(module_, kMetadataArchive), params.GetExtensionNames(), WT("cfz"));
    if (!storage || !storage->GetReadOnly()) return false;
    LocalStorage::ReadOnly& archive = *storage->GetReadOnly();
    const DateTimeStamp stamp = archive.GetArchiveTime();
    const CacheFileRef reference(kFilterCacheName, module_lock_, module_, printer_);
    if (StringHash::LoadCache(reference, filter_.get(), stamp, WT(""))) return true;

    const Json::Value* document = archive.GetDocument(kFilterFolder, kFilterDocument);
    if (!document || !FillStreamFilter(*document, *filter_)) return false;
    StringHash::SaveCache(reference, filter_.get(), kFilterCacheCapacity, stamp, false, WT(""));
    return true;
  } catch (...) {
    return false;
  }
}

bool Serialize::FillStreamFilter(const Json::Value& document, StringHash& filter) {
  if (!document.isObject()) return false;
  bool inserted = false;
  // getMemberNames answers the names in ascending byte order.
  for (const std::string& stream_name : document.getMemberNames()) {
    const Json::Value& items = document[stream_name];
    if (!items.isArray()) continue;
    const WString stream = Utf8ToWide(stream_name);
    for (const Json::Value& item : items) {
      if (!item.isString()) continue;
      const WString name = Utf8ToWide(item.asString());
      if (name.empty()) continue;
      // A filter short of an item must not reach the cache file.
      if (!filter.Insert(name.c_str(), stream.c_str())) return false;
      inserted = true;
    }
  }
  return inserted;
}

bool Serialize::BuildJobCodeBlob(std::vector<std::uint8_t>& out) {
  try {
    std::vector<WString> selected;
    for (WString& name : items_->ItemNames()) {
      const WCHAR* const stream = filter_->Find(name.c_str());
      if (stream && WStringView(stream) == kJobCodeStream) selected.push_back(std::move(name));
    }
    // Whatever the caller's vector held is no blob of these settings.
    if (selected.empty()) return false;

    WString text = WT("{");
    bool first = true;
    for (const WString& name : selected) {
      WString value;
      if (!items_->CurrentValue(name, value)) continue;
      const WString escaped = JsonEscapeString(value);
      if (!first) text += WT(",");
      first = false;
      text += WT("\"") + name + WT("\":\"") + escaped + WT("\"");
    }
    text += WT("}");
    const std::string utf8 = WideToUtf8(text);
    // A failed compression leaves a partial stream behind: it is not handed out.
    std::vector<std::uint8_t> blob;
    if (!CompressData(utf8.data(), utf8.size(), &blob) || blob.empty()) return false;
    out = std::move(blob);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
