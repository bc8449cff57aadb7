#include "api/driver_settings.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "api/fax_ui_parameter.h"
#include "api/session_errors.h"
#include "api/value_source_chain.h"
#include "capabilities/capsdb.h"
#include "capabilities/capsdb_dll.h"
#include "capabilities/hook_facades.h"
#include "capabilities/hook_plugin.h"
#include "capabilities/lang_db.h"
#include "capabilities/metadata.h"
#include "core/compression.h"
#include "core/driver_module.h"
#include "core/fax_api_error.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/personal_data.h"
#include "storage/json_helper.h"

namespace faxapi {
namespace {

// The names of every settings item; empty without a database.
std::vector<WString> FeatureNames(CapsDBIF* database) {
  std::vector<WString> names;
  if (database) NameListToVector(database->GetFeatureNameList(), names);
  return names;
}

// A text that the database handed out, released through it at the end of the scope.
class HandedOutText {
 public:
  HandedOutText(CapsDBIF* database, WCHAR* text) : database_(database), text_(text) {}
  ~HandedOutText() {
    if (text_) database_->ReleaseStream(text_);
  }
  HandedOutText(const HandedOutText&) = delete;
  HandedOutText& operator=(const HandedOutText&) = delete;
  const WCHAR* get() const { return text_; }

 private:
  CapsDBIF* database_;
  WCHAR* text_;
};

// Takes the named items out of a flat settings text (UTF-8); false when the text is no JSON
// object. A text that names none of them stays as it is.
bool WithoutItems(std::string& text, const std::set<WString>& names) {
  Json::Value settings;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &settings, nullptr) ||
      !settings.isObject()) {
    return false;
  }
  bool removed = false;
  for (const WString& name : names) {
    const std::string member = WideToUtf8(name);
    if (settings.isMember(member)) {
      settings.removeMember(member);
      removed = true;
    }
  }
  if (removed) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    text = Json::writeString(writer, settings);
  }
  return true;
}

}  // namespace

bool ImportCompressedSettings(CapsDBIF* database, const void* data, std::size_t size,
                              const std::set<WString>& kept) {
  std::vector<std::uint8_t> bytes;
  if (!DecompressData(data, size, &bytes)) return false;
  if (bytes.empty() || !database) return true;
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  std::string text(begin, strnlen(begin, bytes.size()));
  if (!kept.empty() && !WithoutItems(text, kept)) return true;
  database->SetMultiItemCurrentValue(Utf8ToWide(text).c_str());
  return true;
}

CallbackBuffer DecodeStoredDeviceSettings(HMODULE configuration_module,
                                          const CallbackBuffer& stored) {
  std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(configuration_module));
  if (!translator) throw FaxAPIError(FaxAPIError::kBadAlloc);
  return translator->DecodeStoredValue(stored);
}

DriverSettings* DriverSettings::Create(std::shared_ptr<DriverModule> driver_module,
                                       ModuleLock* module_lock, PrinterHandle* printer) {
  if (!driver_module || !module_lock || !printer) return nullptr;
  auto* settings =
      new (std::nothrow) DriverSettings(std::move(driver_module), module_lock, printer);
  if (!settings) throw FaxAPIError(FaxAPIError::kBadAlloc);
  return settings;
}

DriverSettings::DriverSettings(std::shared_ptr<DriverModule> driver_module, ModuleLock* module_lock,
                               PrinterHandle* printer)
    : driver_module_(std::move(driver_module)), module_lock_(module_lock), printer_(printer) {}

DriverSettings::~DriverSettings() {
  metadata_.reset();
  binding_.reset();
}

CapsDBDll* DriverSettings::MakeBinding(HMODULE configuration_module) {
  return CapsDBBinder::Create(configuration_module);
}

MetaDataIF* DriverSettings::MakeMetaData(HMODULE configuration_module, MetaDataOptions* options,
                                         CapsDBDll* binding) {
  return MetaData::Create(configuration_module, module_lock_, printer_, options, binding);
}

HMODULE DriverSettings::ConfigModule() const { return driver_module_->GetConfigModule(); }

CapsDBIF* DriverSettings::Database() const { return metadata_->GetCapsDB(); }

bool DriverSettings::EnsureMetaData() {
  return RunSessionFactory([&] {
    if (metadata_) return true;
    if (!options_) options_ = std::make_shared<MetaDataOptions>(MetaDataOptions::kSessionFlags);
    const HMODULE module = ConfigModule();
    if (!binding_) {
      binding_.reset(MakeBinding(module));
      if (!binding_) throw FaxAPIError(FaxAPIError::kBadAlloc);
    }
    metadata_.reset(MakeMetaData(module, options_.get(), binding_.get()));
    if (!metadata_) throw FaxAPIError(FaxAPIError::kBadAlloc);
    return true;
  });
}

bool DriverSettings::SetValue(const WString& key, const WString& value, int source) {
  return RunSessionOperation([&] {
    if (key.empty()) throw FaxAPIError(FaxAPIError::kSet);
    EnsureMetaData();
    WString chosen = value;
    if (source == kValueFromSources) {
      chosen.clear();
      if (!ValueSourceChain(ConfigModule(), module_lock_, printer_, options_.get(), metadata_.get(),
                            key, chosen)) {
        throw FaxAPIError(FaxAPIError::kGet);
      }
    }
    CapsDBIF* database = Database();
    if (!database) return false;
    if (!database->SetItemCurrentValue(key.c_str(), chosen.c_str(), 0)) {
      throw FaxAPIError(FaxAPIError::kSet);
    }
    return true;
  });
}

bool DriverSettings::Export(std::string& text) {
  return RunSessionOperation([&] {
    EnsureMetaData();
    CapsDBIF* database = Database();
    const std::vector<WString> names = FeatureNames(database);
    if (names.empty()) throw FaxAPIError(FaxAPIError::kGetFaxUIItem);
    std::map<WString, WString> settings;
    for (const WString& name : names) {
      const HandedOutText value(database, database->GetItemCurrentValue(name.c_str()));
      if (value.get()) settings.emplace(name, value.get());
    }
    text = WideToUtf8(WriteSettingsText(settings));
    return true;
  });
}

bool DriverSettings::ShowUI(bool& confirmed) {
  return RunSessionFactory([&]() -> bool {
    EnsureMetaData();
    confirmed = false;
    UiEventHook* ui_events = metadata_->GetUiEventHook();
    if (!ui_events) throw FaxAPIError(FaxAPIError::kCallFaxUI);
    const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(ConfigModule()));
    if (!translator) throw FaxAPIError(FaxAPIError::kBadAlloc);
    const WCHAR* driver_name = printer_->GetDriverName();
    const WCHAR* printer_name = printer_->GetPrinterName();
    const std::unique_ptr<PersonalData> personal_data = PersonalData::Create(
        ConfigModule(), module_lock_, translator.get(), options_.get(),
        driver_name ? driver_name : WT(""), GetPrinterDirectoryName(printer_, module_lock_),
        printer_name ? printer_name : WT(""));
    if (!personal_data) throw FaxAPIError(FaxAPIError::kBadAlloc);
    // The user's current job-code record; without one, or when it cannot be imported, the
    // dialog is shown over the current items.
    CallbackBuffer current;
    if (personal_data->GetCurrent(current) && current.size > 4) {
      try {
        ImportCompressedSettings(Database(), current.data, current.size);
      } catch (...) {
      }
    }
    FaxUIParameter parameter(metadata_.get(), translator.get());
    confirmed = ui_events->Notify(kFaxUIEventText, &parameter);
    return true;
  });
}

bool DriverSettings::ResetAll() {
  return RunSessionOperation([&] {
    EnsureMetaData();
    CapsDBIF* database = Database();
    const std::vector<WString> names = FeatureNames(database);
    const WString joined = names.empty() ? WString() : JoinEscapedFields(names);
    if (joined.empty()) throw FaxAPIError(FaxAPIError::kGetFaxUIItem);
    database->ResetMultiItemCurrentValue(joined.c_str());
    kept_from_imports_.clear();
    return true;
  });
}

bool DriverSettings::LoadDeviceSettings() {
  return RunSessionFactory([&] {
    EnsureMetaData();
    std::vector<std::uint8_t> stored;
    RegistryAccess(printer_, module_lock_, kPrinterDriverDataKey)
        .GetBinary(WT("Device_Settings"), stored, kUiScope);
    const CallbackBuffer decoded =
        DecodeStoredDeviceSettings(ConfigModule(), CallbackBuffer(stored));
    return ImportCompressedSettings(Database(), decoded.data, decoded.size, kept_from_imports_);
  });
}

void DriverSettings::KeepFromImports(const std::vector<WString>& keys) {
  kept_from_imports_.insert(keys.begin(), keys.end());
}

bool DriverSettings::GetValue(const WString& key, WString& value) {
  return RunSessionOperation([&] {
    if (key.empty()) return false;
    EnsureMetaData();
    CapsDBIF* database = Database();
    if (!database) return false;
    const HandedOutText text(database, database->GetItemCurrentValue(key.c_str()));
    if (!text.get()) return false;
    value = text.get();
    return true;
  });
}

bool DriverSettings::GetLanguage(WString& language) {
  return RunSessionOperation([&] {
    EnsureMetaData();
    LangDB* wording = metadata_->GetLangDB();
    if (!wording) throw FaxAPIError(FaxAPIError::kGet);
    const WCHAR* chosen = wording->GetLanguage();
    language = chosen ? chosen : WT("");
    return true;
  });
}

bool DriverSettings::Exists(const WString& key) {
  return RunSessionOperation([&] {
    if (key.empty()) return false;
    EnsureMetaData();
    CapsDBIF* database = Database();
    CDB_Item* item = database ? database->GetItem(key.c_str()) : nullptr;
    if (!item) return false;
    database->ReleaseList(item);
    return true;
  });
}

}  // namespace faxapi
