/*
 * Moves model wording through three stages: a package archive is copied into the driver's common
 * folder, the versions of its models go into a cache file stamped with the copy's time, and one
 * model's documents are packed into the printer's data. CheckPackage does the first two, Rebuild
 * the third, and GetModelWording reads the outcome. A new package therefore reaches a model after
 * CheckPackage and then Rebuild. The object keeps no results between calls; the methods meet
 * through the files and two printer-data values, the wording and its identifier.
 */
#include "capabilities/ext_lang_storage.h"

#include <json/writer.h>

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

constexpr WCHAR kWordingValue[] = WT("ExtModelWording");
constexpr WCHAR kWordingIdValue[] = WT("ExtModelWordingID");
constexpr WCHAR kVersionCacheName[] = WT("extwording_version_hash.dat");
constexpr WCHAR kDefaultVersion[] = WT("1.0");
// Kept apart from the empty text, which stands for a model without a known version.
constexpr WCHAR kFailedVersion[] = WT("\u0001");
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
  const Json::Value* name = JsonFindMember(root, WT("model_name"));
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

// Stored names and the names looked up must both pass through here, or they would not compare
// equal.
WString ExtLangStorage::LowerModelName(const WString& model) {
  return ToLowerAscii(EscapeFileName(model));
}

WString ExtLangStorage::ModelKey(const WString& model) {
  return JsonEscapeString(LowerModelName(model));
}

// Cuts at the first "@", so "1.2@abc@x" gives version "1.2" and model "abc@x"; a version must not
// contain the sign. "@abc" is accepted and gives an empty version.
bool ExtLangStorage::SplitWordingId(const WString& id, WString& version, WString& model) {
  const std::size_t at = id.find(WT('@'));
  if (at == WString::npos) return false;
  version = id.substr(0, at);
  model = id.substr(at + 1);
  return true;
}

WString ExtLangStorage::MakeWordingId(const WString& version, const WString& model) {
  return version + WT("@") + model;
}

WString ExtLangStorage::CommonFolder() const {
  const WCHAR* driver = printer_ ? printer_->GetDriverName() : nullptr;
  // Without a driver name the paths would leave the driver's folders.
  if (!driver || !*driver) return {};
  return MakeStorageFolderPath(driver, WT(""), true) + WT("_common");
}

WString ExtLangStorage::GetDefaultPackagePath() const {
  const WString folder = CommonFolder();
  return folder.empty() ? folder : folder + WT("\\extraw.cfz");
}

WString ExtLangStorage::GetLocalPackagePath() const {
  const WString folder = CommonFolder();
  return folder.empty() ? folder : folder + WT("\\extbin.cfz");
}

WString ExtLangStorage::GetVersionCachePath() const {
  const WString folder = CommonFolder();
  return folder.empty() ? folder : folder + WT("\\") + kVersionCacheName;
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
    // The printer data holds one model's wording at a time, so a language found there may belong
    // to another model.
    if (StoredModelName(text->document) != WideToUtf8(ModelKey(escaped_model))) return false;
    out = *member;
    return true;
  } catch (...) {
    return false;
  }
}

WString ExtLangStorage::GetStoredVersion(const WCHAR* model) {
  if (!model) return {};
  WString id;
  RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
  if (!store.GetString(kWordingIdValue, id, kUiScope) || id.empty()) return {};
  WString version;
  WString stored_model;
  if (!SplitWordingId(id, version, stored_model)) return {};
  // The identifier holds the lowered name without JSON escaping, unlike the keys made by ModelKey.
  return stored_model == LowerModelName(model) ? version : WString();
}

bool ExtLangStorage::CheckPackage(const WCHAR* package_path) {
  try {
    const WString package = package_path ? package_path : GetDefaultPackagePath();
    const WString local_copy = GetLocalPackagePath();
    if (!package.empty() && LockedFileExists(package)) {
      if (local_copy.empty() || !LockedCopyFile(package, local_copy)) return false;
      return BuildVersionCache(local_copy);
    }
    // Copy and cache go together, since the cache describes that copy. The results of deleting are
    // ignored, so files already absent are no failure.
    if (!local_copy.empty()) {
      LockedDeleteFile(local_copy);
      LockedDeleteFile(GetVersionCachePath());
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool ExtLangStorage::BuildVersionCache(const WString& local_copy) {
  DateTimeStamp stamp;
  // Read before the archive is opened and saved with the table; GetPackageVersion loads the cache
  // with the stamp the copy has then, so both must describe the same file.
  if (!LockedQueryFileStamp(local_copy, stamp)) return false;
  const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(local_copy);
  if (!archive) return false;
  StringHash table(true);
  const std::vector<WString> names = archive->ListNames();

  constexpr WStringView kFolder = WT("wording/");
  constexpr WStringView kInfo = WT("/info.json");
  for (const WString& name : names) {
    const std::size_t folder = name.rfind(kFolder);
    const std::size_t info = name.rfind(kInfo);
    if (folder == WString::npos || info == WString::npos) continue;
    // The model name lies between the markers: in "wording/abc/info.json" they start at 0 and 11,
    // giving 11 - 0 - 8 = 3 units from 8, "abc". In "wording/info.json" the second starts at 7,
    // inside the first; without this test the length would wrap around.
    if (info < folder + kFolder.size()) continue;
    std::vector<std::uint8_t> bytes;
    // A model skipped here still gets version 1.0 from the second pass, where info.json itself
    // counts as a document.
    if (!archive->Read(name, bytes) || bytes.empty()) continue;
    WString version = kDefaultVersion;
    if (const std::unique_ptr<JsonHelper> json = JsonHelper::CreateFromBytes(bytes, name)) {
      const Json::Value* release = JsonFindMember(json->document, WT("release_version"));
      if (release && release->isString()) version = Utf8ToWide(release->asString());
    }
    const WString model = name.substr(folder + kFolder.size(), info - folder - kFolder.size());
    table.Insert(JsonEscapeString(model).c_str(), version.c_str());
  }

  // Adds the model folders that gave no version above. It runs second so that a version read from
  // info.json is already in the table and Find keeps the default out.
  for (const WString& name : names) {
    const std::size_t folder = name.rfind(kFolder);
    const std::size_t slash = name.rfind(WT('/'));
    const std::size_t json = name.rfind(WT(".json"));
    if (folder == WString::npos || slash == WString::npos || json == WString::npos) {
      continue;
    }
    // Leaves out files directly in the folder, such as "wording/en.json" with its last slash at 7
    // = 0 + 8 - 1: they name no model.
    if (slash == folder + kFolder.size() - 1 || json <= slash) continue;
    if (slash < folder + kFolder.size()) continue;
    const WString key =
        JsonEscapeString(name.substr(folder + kFolder.size(), slash - folder - kFolder.size()));
    if (!table.Find(key.c_str())) table.Insert(key.c_str(), kDefaultVersion);
  }

  return StringHash::SaveCache(CacheFileRef(kVersionCacheName, lock_, module_, printer_), &table,
                               kVersionCacheCapacity, stamp, false, WT(""));
}

WString ExtLangStorage::GetPackageVersion(const WCHAR* model) {
  if (!model) return {};
  try {
    DateTimeStamp stamp;
    if (!LockedQueryFileStamp(GetLocalPackagePath(), stamp)) return {};
    StringHash table(false);
    // The result is not checked: a table left empty makes Find give null and the version empty.
    StringHash::LoadCache(CacheFileRef(kVersionCacheName, lock_, module_, printer_), &table, stamp,
                          WT(""));
    const WCHAR* version = table.Find(ModelKey(model).c_str());
    return version ? version : WString();
  } catch (...) {
    return kFailedVersion;
  }
}

bool ExtLangStorage::Rebuild(const WCHAR* model) {
  if (!model) return false;
  try {
    const WString package_version = GetPackageVersion(model);
    const WString lower = LowerModelName(model);
    const std::string key = WideToUtf8(JsonEscapeString(lower));

    RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
    WString id;
    std::vector<std::uint8_t> blob;
    if (store.GetString(kWordingIdValue, id, kUiScope) && !id.empty() &&
        store.GetBinary(kWordingValue, blob, kUiScope) && !blob.empty()) {
      WString stored_version;
      WString stored_model;
      // Any comparison result but 1 keeps the stored wording. The blob must also unpack and carry
      // this model's name, or it is built again even under a matching identifier.
      if (SplitWordingId(id, stored_version, stored_model) && stored_model == lower &&
          CompareVersions(package_version, stored_version) != 1) {
        const std::unique_ptr<JsonHelper> stored = ParseCompressed(blob);
        if (stored && StoredModelName(stored->document) == key) return true;
      }
    }

    const std::unique_ptr<ZipArchive> archive = ZipArchive::Open(GetLocalPackagePath());
    if (!archive) return false;
    const WString model_folder = WT("wording/") + lower;
    std::map<WString, WString> documents;  // language -> entry name
    for (const WString& name : archive->ListNames()) {
      const std::size_t slash = name.rfind(WT('/'));
      const std::size_t json = name.rfind(WT(".json"));
      if (slash == WString::npos || json == WString::npos || json <= slash) continue;
      if (name.find(model_folder) == WString::npos) continue;
      // "wording/abc/EN-US.json" gives units 12 to 16, stored as "en-us", the form GetModelWording
      // looks up. When two entries give the same language, emplace keeps the first.
      documents.emplace(ToLowerAscii(name.substr(slash + 1, json - slash - 1)), name);
    }

    // A document that is empty, unreadable or no JSON is left out: it would spoil the others.
    Json::Value wording(Json::objectValue);
    for (const auto& [language, entry] : documents) {
      std::vector<std::uint8_t> bytes;
      if (!archive->Read(entry, bytes)) continue;
      // Up to the first NUL; an empty text parses to null.
      const std::unique_ptr<JsonHelper> document = JsonHelper::CreateFromBytes(bytes, entry);
      if (document && !document->document.isNull()) {
        wording[WideToUtf8(language)] = std::move(document->document);
      }
    }
    // Set after the documents, so that one named model_name cannot replace it. With no documents
    // an empty object is stored, which carries no name and is not taken as current next time.
    if (!wording.empty()) wording["model_name"] = WideToUtf8(lower);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    const std::string text = Json::writeString(writer, wording);

    std::vector<std::uint8_t> compressed;
    if (!CompressData(text.data(), text.size(), &compressed) || compressed.empty()) return false;
    // The wording first: an identifier written without it would keep a stale one current.
    if (!store.SetBinaryBuffer(kWordingValue, compressed, kUiScope)) return false;
    // A model without a known version is stored as "@abc", which SplitWordingId reads back as an
    // empty version.
    return store.SetString(kWordingIdValue, MakeWordingId(package_version, lower), kUiScope);
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
