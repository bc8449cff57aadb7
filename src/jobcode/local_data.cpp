#include "jobcode/local_data.h"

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

const std::array<const WCHAR*, 39> LocalData::kKeys = {
    WT("coverletter_message_text"),
    WT("coverletter_date"),
    WT("coverletter_from_faxnumber"),
    WT("coverletter_from_telephonenumber"),
    WT("coverletter_from_contact"),
    WT("coverletter_from_department"),
    WT("coverletter_from_company"),
    WT("coverletter_list"),
    WT("coverletter_path"),
    WT("coverletterprint"),
    WT("loginusername_type"),
    WT("userid_type"),
    WT("email_deviceaddress_text"),
    WT("email_specifydestination_text"),
    WT("email_destination"),
    WT("email_notify_erroronly"),
    WT("email_notify"),
    WT("sendtodocumentserver"),
    WT("saveimage_nametype"),
    WT("saveimage_folderpath"),
    WT("saveimage"),
    WT("faxheaderprint_type"),
    WT("faxheaderprint"),
    WT("preview"),
    WT("twosidedprint"),
    WT("linetype"),
    WT("disablesmtp"),
    WT("machineaddress"),
    WT("sendtype"),
    WT("addressbook_searchtype"),
    WT("addressbook_machineaddress"),
    WT("addressbook_sendtype"),
    WT("addressbook_nametype"),
    WT("addressbook_path"),
    WT("addressbook_list"),
    WT("scheduledfax_ampm"),
    WT("scheduledfax_minute"),
    WT("scheduledfax_hour12"),
    WT("scheduledfax_hour24"),
};

namespace {

bool IsListedKey(const WString& key) {
  for (const WCHAR* listed : LocalData::kKeys) {
    if (key == listed) return true;
  }
  return false;
}

// The first ";"-separated piece, when there is one.
bool FirstPiece(const WString& list, WString& piece) {
  const std::vector<WString> pieces = SplitString(list, WT(";"), true);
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
  const WCHAR* const driver = printer_->GetDriverName();
  const WString driver_name = driver ? driver : WT("");
  const WString directory_name = GetPrinterDirectoryName(printer_, module_lock_);
  const WString archive_path = GetConfiguredFilePath(module_, kMetadataArchive);
  if (driver_name.empty() || directory_name.empty() || archive_path.empty()) return false;
  storage_ = LocalStorage::Create(driver_name, directory_name, archive_path, {}, WT("cfz"));
  if (!storage_) ThrowBadAllocation("Bad Allocation : LocalStorage.");
  return true;
}

std::map<WString, WString> LocalData::LoadDocument() {
  try {
    if (!document_.empty()) return document_;
    const WString path =
        storage_->GetUserFolder() + MakeDocumentRelativePath(kLocalDataFolder, kLocalDataName);
    if (!LockedFileExists(path)) return {};
    const Json::Value* document = storage_->GetLocalDataDocument();
    std::map<WString, WString> values;
    for (const WCHAR* key : kKeys) {
      values[key] = JsonPathGetString(*document, WT(".") + WString(key));
    }
    document_ = values;
    return values;
  } catch (...) {
    return {};
  }
}

bool LocalData::Get(const WString& key, WString& value) {
  try {
    const std::map<WString, WString> stored = LoadDocument();
    if (const auto found = stored.find(key); found != stored.end() && !found->second.empty()) {
      value = found->second;
      return true;
    }
    return GetDefault(key, value);
  } catch (...) {
    return false;
  }
}

bool LocalData::GetDefault(const WString& key, WString& value) {
  const SystemEnvironment environment;
  if (key == WT("coverletter_list") || key == WT("coverletter_path")) {
    const WString list = DefaultList(
        WT("coverletter_list"), environment.GetCommonDocumentsFolder(), WT("\\CoverSheet"),
        {WT("\\Sample1.fcp"), WT("\\Sample2.fcp"), WT("\\Sample3.fcp")});
    if (key == WT("coverletter_list")) {
      value = list;
      return true;
    }
    return FirstPiece(list, value);
  }
  if (key == WT("addressbook_list") || key == WT("addressbook_path")) {
    const WString list = DefaultList(WT("addressbook_list"), environment.GetDocumentsFolder(),
                                     WT("\\Address Book"), {WT("\\AddressBook.rfa")});
    if (key == WT("addressbook_list")) {
      value = list;
      return true;
    }
    return FirstPiece(list, value);
  }
  return GetDriverValue(key, value);
}

WString LocalData::DefaultList(const WString& key, const WString& folder, const WString& subfolder,
                               std::initializer_list<const WCHAR*> file_names) {
  WString driver_value;
  if (!GetDriverValue(key, driver_value)) return {};
  std::vector<WString> pieces = SplitString(driver_value, WT(";"), true);
  if (pieces.empty()) {
    const WString base = folder + WT("\\") + LinkFolderName() + subfolder;
    for (const WCHAR* file_name : file_names) pieces.push_back(base + file_name);
  }
  return JoinStrings(pieces);
}

WString LocalData::LinkFolderName() {
  const WCHAR* const wording = lang_db_ ? lang_db_->GetWording(WT("linkfoldername"), 0) : nullptr;
  return wording ? wording : WT("linkfoldername");
}

bool LocalData::GetDriverValue(const WString& key, WString& value) {
  if (!caps_db_ || !IsListedKey(key)) return false;
  return CurrentItemValue(*caps_db_, key, value);
}

WString LocalData::Export() {
  try {
    std::map<WString, WString> values;
    for (const WCHAR* key : kKeys) {
      WString value;
      if (Get(key, value)) values[key] = value;
    }
    return WriteSettingsText(values);
  } catch (...) {
    return {};
  }
}

bool LocalData::SaveCurrent() {
  try {
    std::map<WString, WString> values;
    for (const WCHAR* key : kKeys) {
      WString value;
      if (GetDriverValue(key, value)) values[key] = value;
    }
    return WriteDocument(values);
  } catch (...) {
    return false;
  }
}

bool LocalData::Set(const WString& key, const WString& value) {
  try {
    if (key.empty()) return false;
    std::map<WString, WString> values = LoadDocument();
    values[key] = value;
    if (!WriteDocument(values)) return false;
    document_ = std::move(values);
    return true;
  } catch (...) {
    return false;
  }
}

bool LocalData::WriteDocument(const std::map<WString, WString>& values) {
  const WString text = WriteSettingsText(values);
  const std::string utf8 = WideToUtf8(text);
  // A text that does not convert would be written as an empty document, losing every value.
  if (utf8.empty() && !text.empty()) return false;
  return storage_->WriteLocalData(std::vector<std::uint8_t>(utf8.begin(), utf8.end()));
}

}  // namespace faxapi
