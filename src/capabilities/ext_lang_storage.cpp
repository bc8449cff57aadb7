#include "capabilities/ext_lang_storage.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/compression.h"
#include "core/errors.h"
#include "core/locked_file.h"
#include "core/network_address.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "storage/json_helper.h"
#include "storage/storage_folders.h"
#include "storage/string_hash.h"
#include "storage/zip_archive.h"

namespace faxapi {
namespace {

constexpr char16_t kWordingValue[] = u"ExtModelWording";
constexpr char16_t kWordingIdValue[] = u"ExtModelWordingID";
constexpr char16_t kVersionCacheName[] = u"extwording_version_hash.dat";
constexpr char16_t kDefaultVersion[] = u"1.0";
constexpr char16_t kFailedVersion[] = u"\u0001";
constexpr std::size_t kVersionCacheCapacity = 0x20000;

// The JSON object of a compressed text; null when it does not decompress, is empty or does not
// parse.
std::unique_ptr<JsonHelper> ParseCompressed(const std::vector<std::uint8_t>& blob) {
  std::vector<std::uint8_t> text;
  if (blob.size() <= 4 || !DecompressData(blob.data(), blob.size(), &text) || text.empty()) {
    return nullptr;
  }
  return JsonHelper::CreateFromBytes(text, kWordingValue);
}

std::string StoredModelName(const Json::Value& root) {
  const Json::Value* name = JsonFindMember(root, u"model_name");
  return name && name->isString() ? name->asString() : std::string();
}

}  // namespace

ExtLangStorage* ExtLangStorage::Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer) {
  try {
    ExtLangStorage* storage = new (std::nothrow) ExtLangStorage(module, lock, printer);
    if (!storage) ThrowBadAllocation("Bad Allocation : ExtLangStorage.");
    storage->Init();
    return storage;
  } catch (...) {
    return nullptr;
  }
}

std::u16string ExtLangStorage::LowerModelName(const std::u16string& model) {
  return ToLowerAscii(EscapeFileName(model));
}

std::u16string ExtLangStorage::ModelKey(const std::u16string& model) {
  return JsonEscapeString(LowerModelName(model));
}

bool ExtLangStorage::SplitWordingId(const std::u16string& id, std::u16string& version,
                                    std::u16string& model) {
  const std::size_t at = id.find(u'@');
  if (at == std::u16string::npos) return false;
  version = id.substr(0, at);
  model = id.substr(at + 1);
  return true;
}

std::u16string ExtLangStorage::MakeWordingId(const std::u16string& version,
                                             const std::u16string& model) {
  return version + u"@" + model;
}

std::u16string ExtLangStorage::CommonFolder() const {
  const char16_t* driver = printer_ ? printer_->GetDriverName() : nullptr;
  // Without a driver name the paths would leave the driver's folders.
  if (!driver || !*driver) return {};
  return MakeStorageFolderPath(driver, u"", true) + u"_common";
}

std::u16string ExtLangStorage::GetDefaultPackagePath() const {
  const std::u16string folder = CommonFolder();
  return folder.empty() ? folder : folder + u"\\extraw.cfz";
}

std::u16string ExtLangStorage::GetLocalPackagePath() const {
  const std::u16string folder = CommonFolder();
  return folder.empty() ? folder : folder + u"\\extbin.cfz";
}

std::u16string ExtLangStorage::GetVersionCachePath() const {
  const std::u16string folder = CommonFolder();
  return folder.empty() ? folder : folder + u"\\" + kVersionCacheName;
}

bool ExtLangStorage::GetModelWording(const WCHAR* escaped_model, const WCHAR* language,
                                     Json::Value& out) {
  if (!escaped_model || !language) return false;
  try {
    std::vector<std::uint8_t> blob;
    RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
    if (!store.GetBinary(kWordingValue, blob, kUiScope) || blob.empty()) return false;
    const std::unique_ptr<JsonHelper> text = ParseCompressed(blob);
    if (!text) return false;
    const Json::Value* member = JsonFindMember(text->document, ToLowerAscii(language));
    if (!member) return false;
    if (StoredModelName(text->document) != WideToUtf8(ModelKey(escaped_model))) return false;
    out = *member;
    return true;
  } catch (...) {
    return false;
  }
}

std::u16string ExtLangStorage::GetStoredVersion(const WCHAR* model) {
  if (!model) return {};
  std::u16string id;
  RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
  if (!store.GetString(kWordingIdValue, id, kUiScope) || id.empty()) return {};
  std::u16string version;
  std::u16string stored_model;
  if (!SplitWordingId(id, version, stored_model)) return {};
  return stored_model == LowerModelName(model) ? version : std::u16string();
}

bool ExtLangStorage::CheckPackage(const WCHAR* package_path) {
  try {
    const std::u16string package = package_path ? package_path : GetDefaultPackagePath();
    const std::u16string local_copy = GetLocalPackagePath();
    if (!package.empty() && LockedFileExists(package)) {
      if (local_copy.empty() || !LockedCopyFile(package, local_copy)) return false;
      return BuildVersionCache(local_copy);
    }
    if (!local_copy.empty()) {
      LockedDeleteFile(local_copy);
      LockedDeleteFile(GetVersionCachePath());
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool ExtLangStorage::BuildVersionCache(const std::u16string& local_copy) {
  DateTimeStamp stamp;
  if (!LockedQueryFileStamp(local_copy, stamp)) return false;
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(local_copy);
  if (!archive) return false;
  StringHash table(true);
  const std::vector<std::u16string> names = archive->ListNames();

  constexpr std::u16string_view kFolder = u"wording/";
  constexpr std::u16string_view kInfo = u"/info.json";
  for (const std::u16string& name : names) {
    const std::size_t folder = name.rfind(kFolder);
    const std::size_t info = name.rfind(kInfo);
    if (folder == std::u16string::npos || info == std::u16string::npos) continue;
    if (info < folder + kFolder.size()) continue;
    std::vector<std::uint8_t> bytes;
    if (!archive->Read(name, bytes) || bytes.empty()) continue;
    std::u16string version = kDefaultVersion;
    if (const std::unique_ptr<JsonHelper> json = JsonHelper::CreateFromBytes(bytes, name)) {
      const Json::Value* release = JsonFindMember(json->document, u"release_version");
      if (release && release->isString()) version = Utf8ToWide(release->asString());
    }
    const std::u16string model =
        name.substr(folder + kFolder.size(), info - folder - kFolder.size());
    table.Insert(JsonEscapeString(model).c_str(), version.c_str());
  }

  for (const std::u16string& name : names) {
    const std::size_t folder = name.rfind(kFolder);
    const std::size_t slash = name.rfind(u'/');
    const std::size_t json = name.rfind(u".json");
    if (folder == std::u16string::npos || slash == std::u16string::npos ||
        json == std::u16string::npos) {
      continue;
    }
    if (slash == folder + kFolder.size() - 1 || json <= slash) continue;
    if (slash < folder + kFolder.size()) continue;
    const std::u16string key =
        JsonEscapeString(name.substr(folder + kFolder.size(), slash - folder - kFolder.size()));
    if (!table.Find(key.c_str())) table.Insert(key.c_str(), kDefaultVersion);
  }

  return StringHash::SaveCache(CacheFileRef(kVersionCacheName, lock_, module_, printer_), &table,
                               kVersionCacheCapacity, stamp, false, u"");
}

std::u16string ExtLangStorage::GetPackageVersion(const WCHAR* model) {
  if (!model) return {};
  try {
    DateTimeStamp stamp;
    if (!LockedQueryFileStamp(GetLocalPackagePath(), stamp)) return {};
    StringHash table(false);
    StringHash::LoadCache(CacheFileRef(kVersionCacheName, lock_, module_, printer_), &table, stamp,
                          u"");
    const char16_t* version = table.Find(ModelKey(model).c_str());
    return version ? version : std::u16string();
  } catch (...) {
    return kFailedVersion;
  }
}

bool ExtLangStorage::Rebuild(const WCHAR* model) {
  if (!model) return false;
  try {
    const std::u16string package_version = GetPackageVersion(model);
    const std::u16string lower = LowerModelName(model);
    const std::string key = WideToUtf8(JsonEscapeString(lower));

    RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
    std::u16string id;
    std::vector<std::uint8_t> blob;
    if (store.GetString(kWordingIdValue, id, kUiScope) && !id.empty() &&
        store.GetBinary(kWordingValue, blob, kUiScope) && !blob.empty()) {
      std::u16string stored_version;
      std::u16string stored_model;
      if (SplitWordingId(id, stored_version, stored_model) && stored_model == lower &&
          CompareVersions(package_version, stored_version) != 1) {
        const std::unique_ptr<JsonHelper> stored = ParseCompressed(blob);
        if (stored && StoredModelName(stored->document) == key) return true;
      }
    }

    const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(GetLocalPackagePath());
    if (!archive) return false;
    const std::u16string model_folder = u"wording/" + lower;
    std::map<std::u16string, std::u16string> documents;  // language -> entry name
    for (const std::u16string& name : archive->ListNames()) {
      const std::size_t slash = name.rfind(u'/');
      const std::size_t json = name.rfind(u".json");
      if (slash == std::u16string::npos || json == std::u16string::npos || json <= slash) continue;
      if (name.find(model_folder) == std::u16string::npos) continue;
      documents.emplace(ToLowerAscii(name.substr(slash + 1, json - slash - 1)), name);
    }

    std::string text = "{";
    if (!documents.empty()) text += "\"model_name\" : \"" + key + "\", ";
    bool first = true;
    for (const auto& [language, entry] : documents) {
      if (!first) text += ",";
      first = false;
      text += "\"" + WideToUtf8(language) + "\" : ";
      std::vector<std::uint8_t> bytes;
      if (archive->Read(entry, bytes)) {
        std::string content(bytes.begin(), bytes.end());
        text += content.substr(0, content.find('\0'));
      }
    }
    text += "}";

    std::vector<std::uint8_t> compressed;
    if (!CompressData(text.data(), text.size(), &compressed) || compressed.empty()) return false;
    if (!store.SetString(kWordingIdValue, MakeWordingId(package_version, lower), kUiScope)) {
      return false;
    }
    return store.SetBinaryBuffer(kWordingValue, compressed, kUiScope);
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
