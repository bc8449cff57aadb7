#include "jobcode/local_data.h"

#include "api/driver_settings.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/lang_db.h"
#include "capabilities/metadata.h"
#include "core/errors.h"
#include "core/locked_file.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "core/system_environment.h"
#include "core/wide_text.h"
#include "jobcode/current_value.h"
#include "storage/json_helper.h"
#include "storage/local_storage.h"

namespace faxapi {

const std::array<const char16_t*, 39> LocalData::kKeys = {
    u"coverletter_message_text",
    u"coverletter_date",
    u"coverletter_from_faxnumber",
    u"coverletter_from_telephonenumber",
    u"coverletter_from_contact",
    u"coverletter_from_department",
    u"coverletter_from_company",
    u"coverletter_list",
    u"coverletter_path",
    u"coverletterprint",
    u"loginusername_type",
    u"userid_type",
    u"email_deviceaddress_text",
    u"email_specifydestination_text",
    u"email_destination",
    u"email_notify_erroronly",
    u"email_notify",
    u"sendtodocumentserver",
    u"saveimage_nametype",
    u"saveimage_folderpath",
    u"saveimage",
    u"faxheaderprint_type",
    u"faxheaderprint",
    u"preview",
    u"twosidedprint",
    u"linetype",
    u"disablesmtp",
    u"machineaddress",
    u"sendtype",
    u"addressbook_searchtype",
    u"addressbook_machineaddress",
    u"addressbook_sendtype",
    u"addressbook_nametype",
    u"addressbook_path",
    u"addressbook_list",
    u"scheduledfax_ampm",
    u"scheduledfax_minute",
    u"scheduledfax_hour12",
    u"scheduledfax_hour24",
};

namespace {

bool IsListedKey(const std::u16string& key) {
  for (const char16_t* listed : LocalData::kKeys) {
    if (key == listed) return true;
  }
  return false;
}

// The first ";"-separated piece, when there is one.
bool FirstPiece(const std::u16string& list, std::u16string& piece) {
  const std::vector<std::u16string> pieces = SplitString(list, u";", true);
  if (pieces.empty()) return false;
  piece = pieces.front();
  return true;
}

}  // namespace

std::shared_ptr<DataIF> LocalData::Create(HMODULE module, ModuleLock* module_lock,
                                          PrinterHandle* printer, MetaDataIF* metadata) {
  try {
    if (!module || !module_lock || !printer || !metadata) return {};
    auto data = std::make_shared<LocalData>(module, module_lock, printer, metadata);
    if (!data->Init()) return {};
    return data;
  } catch (...) {
    return {};
  }
}

LocalData::LocalData(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                     MetaDataIF* metadata)
    : module_(module), module_lock_(module_lock), printer_(printer), metadata_(metadata) {}

LocalData::~LocalData() = default;

bool LocalData::Init() {
  caps_db_ = metadata_->GetCapsDB();
  if (!caps_db_) ThrowBadAllocation("Bad Allocation : CapsDB.");
  lang_db_ = metadata_->GetLangDB();
  if (!lang_db_) ThrowBadAllocation("Bad Allocation : LangDB.");
  const char16_t* const driver = printer_->GetDriverName();
  const std::u16string driver_name = driver ? driver : u"";
  const std::u16string directory_name = GetPrinterDirectoryName(printer_, module_lock_);
  const std::u16string archive_path = GetConfiguredFilePath(module_, kMetadataArchive);
  if (driver_name.empty() || directory_name.empty() || archive_path.empty()) return false;
  storage_ = LocalStorage::Create(driver_name, directory_name, archive_path, {}, u"cfz");
  if (!storage_) ThrowBadAllocation("Bad Allocation : LocalStorage.");
  return true;
}

std::map<std::u16string, std::u16string> LocalData::LoadDocument() {
  try {
    if (!document_.empty()) return document_;
    const std::u16string path =
        storage_->GetUserFolder() + MakeDocumentRelativePath(kLocalDataFolder, kLocalDataName);
    if (!LockedFileExists(path)) return {};
    const Json::Value* document = storage_->GetLocalDataDocument();
    std::map<std::u16string, std::u16string> values;
    for (const char16_t* key : kKeys) {
      values[key] = JsonPathGetString(*document, u"." + std::u16string(key));
    }
    document_ = values;
    return values;
  } catch (...) {
    return {};
  }
}

bool LocalData::Get(const std::u16string& key, std::u16string& value) {
  try {
    const std::map<std::u16string, std::u16string> stored = LoadDocument();
    if (const auto found = stored.find(key); found != stored.end() && !found->second.empty()) {
      value = found->second;
      return true;
    }
    return GetDefault(key, value);
  } catch (...) {
    return false;
  }
}

bool LocalData::GetDefault(const std::u16string& key, std::u16string& value) {
  const SystemEnvironment environment;
  if (key == u"coverletter_list" || key == u"coverletter_path") {
    const std::u16string list =
        DefaultList(u"coverletter_list", environment.GetCommonDocumentsFolder(), u"\\CoverSheet",
                    {u"\\Sample1.fcp", u"\\Sample2.fcp", u"\\Sample3.fcp"});
    if (key == u"coverletter_list") {
      value = list;
      return true;
    }
    return FirstPiece(list, value);
  }
  if (key == u"addressbook_list" || key == u"addressbook_path") {
    const std::u16string list = DefaultList(u"addressbook_list", environment.GetDocumentsFolder(),
                                            u"\\Address Book", {u"\\AddressBook.rfa"});
    if (key == u"addressbook_list") {
      value = list;
      return true;
    }
    return FirstPiece(list, value);
  }
  return GetDriverValue(key, value);
}

std::u16string LocalData::DefaultList(const std::u16string& key, const std::u16string& folder,
                                      const std::u16string& subfolder,
                                      std::initializer_list<const char16_t*> file_names) {
  std::u16string driver_value;
  if (!GetDriverValue(key, driver_value)) return {};
  std::vector<std::u16string> pieces = SplitString(driver_value, u";", true);
  if (pieces.empty()) {
    const std::u16string base = folder + u"\\" + LinkFolderName() + subfolder;
    for (const char16_t* file_name : file_names) pieces.push_back(base + file_name);
  }
  return JoinStrings(pieces);
}

std::u16string LocalData::LinkFolderName() {
  const WCHAR* const wording = lang_db_ ? lang_db_->GetWording(u"linkfoldername", 0) : nullptr;
  return wording ? wording : u"linkfoldername";
}

bool LocalData::GetDriverValue(const std::u16string& key, std::u16string& value) {
  if (!caps_db_ || !IsListedKey(key)) return false;
  return CurrentItemValue(*caps_db_, key, value);
}

std::u16string LocalData::Export() {
  try {
    std::map<std::u16string, std::u16string> values;
    for (const char16_t* key : kKeys) {
      std::u16string value;
      if (Get(key, value)) values[key] = value;
    }
    return WriteSettingsText(values);
  } catch (...) {
    return {};
  }
}

bool LocalData::SaveCurrent() {
  try {
    std::map<std::u16string, std::u16string> values;
    for (const char16_t* key : kKeys) {
      std::u16string value;
      if (GetDriverValue(key, value)) values[key] = value;
    }
    return WriteDocument(values);
  } catch (...) {
    return false;
  }
}

bool LocalData::Set(const std::u16string& key, const std::u16string& value) {
  try {
    if (key.empty()) return false;
    std::map<std::u16string, std::u16string> values = LoadDocument();
    values[key] = value;
    if (!WriteDocument(values)) return false;
    document_ = std::move(values);
    return true;
  } catch (...) {
    return false;
  }
}

bool LocalData::WriteDocument(const std::map<std::u16string, std::u16string>& values) {
  const std::u16string text = WriteSettingsText(values);
  const std::string utf8 = WideToUtf8(text);
  // A text that does not convert would be written as an empty document, losing every value.
  if (utf8.empty() && !text.empty()) return false;
  return storage_->WriteLocalData(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
}

}  // namespace faxapi
