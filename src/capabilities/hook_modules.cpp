#include "capabilities/hook_modules.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "capabilities/message_box_redirection.h"
#include "core/dll_file.h"
#include "core/errors.h"
#include "core/module_ini.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "storage/driver_info.h"
#include "storage/json_helper.h"
#include "storage/local_storage.h"
#include "storage/module_file_cache.h"

namespace faxapi {
namespace {

constexpr WCHAR kHookModulesFolder[] = WT("metadata/config");
constexpr WCHAR kHookModulesName[] = WT("hookmodules.json");
// The user's copy first, then the archive.
constexpr int kUserCopyThenArchive = 2;

// A member of another JSON type reads as the empty text.
WString TextMember(const Json::Value& entry, const char* name) {
  const Json::Value* member =
      entry.isObject() ? entry.find(name, name + std::strlen(name)) : nullptr;
  return member && member->isString() ? Utf8ToWide(member->asString()) : WString();
}

// A module's file is a bare file name of the repository: no folder, drive, stream or parent. The
// user's own list may name it, so no name reaches into the extraction folder's sub-folders.
bool IsBareFileName(WStringView name) {
  return !name.empty() && name.find_first_of(WT("\\/:")) == WStringView::npos &&
         name.find(WT("..")) == WStringView::npos;
}

// An export of the module as the function type it has.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <typename Function>
Function EventFunction(HookModule& module, std::int32_t id) {
  return reinterpret_cast<Function>(module.GetEventFunction(id));
}

}  // namespace

HookModule* HookModule::Create(const WString& hook_name, const WString& module_path,
                               const WString& pdl, const std::vector<WString>& categories,
                               bool required, HMODULE configuration_module, ModuleLock* lock,
                               MetaDataOptions* options, PrinterHandle* printer) {
  if (hook_name.empty() || module_path.empty() || !configuration_module || !lock || !options ||
      !printer) {
    return nullptr;
  }
  try {
    return new (std::nothrow) HookModule(hook_name, module_path, pdl, categories, required,
                                         configuration_module, lock, printer, options);
  } catch (...) {
    return nullptr;
  }
}

HookModule::HookModule(WString hook_name, WString module_path, WString pdl,
                       std::vector<WString> categories, bool required, HMODULE configuration_module,
                       ModuleLock* lock, PrinterHandle* printer, MetaDataOptions* options)
    : hook_name_(std::move(hook_name)),
      module_path_(std::move(module_path)),
      pdl_(std::move(pdl)),
      categories_(std::move(categories)),
      required_(required),
      configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      options_(options) {}

HookModule::~HookModule() {
  if (module_file_) {
    try {
      if (module_file_->Load()) {
        const auto deactivate =
            Export<InActivateHookFunction>(module_file_->module(), kInActivateHookExport);
        if (deactivate) deactivate(context_);
      }
    } catch (...) {
    }
    DestroyModuleFile();
  }
  delete event_table_;
}

void HookModule::DestroyModuleFile() {
  delete module_file_;
  module_file_ = nullptr;
}

const WString& HookModule::GetHookName() const { return hook_name_; }

const std::vector<WString>& HookModule::GetCategories() const { return categories_; }

bool HookModule::LoadEventTable() {
  if (!module_file_ || event_table_) return false;
  try {
    if (!module_file_->Load()) return false;
    const auto get_list =
        Export<GetEventHookFuncListFunction>(module_file_->module(), kGetEventHookFuncListExport);
    if (!get_list) return false;
    event_table_ = new (std::nothrow) HookEventTable{};
    if (!event_table_) return false;
    return get_list(kEventHookFuncListVersion, event_table_) != 0;
  } catch (...) {
    delete event_table_;
    event_table_ = nullptr;
    return false;
  }
}

bool HookModule::Activate() {
  if (activated_) return true;
  try {
    if (!module_file_) module_file_ = DllFile::Create(module_path_.c_str());
    if (!module_file_ || !LoadEventTable()) return false;
    const auto activate = Export<ActivateHookFunction>(module_file_->module(), kActivateHookExport);
    const auto deactivate =
        Export<InActivateHookFunction>(module_file_->module(), kInActivateHookExport);
    if (!activate || !deactivate) return false;
    std::int32_t reserved = 0;
    context_ = activate(configuration_module_, lock_, options_, printer_, hook_name_.c_str(),
                        pdl_.c_str(), &reserved);
    activated_ = context_ != nullptr;
    return activated_;
  } catch (...) {
    context_ = nullptr;
    DestroyModuleFile();
    return false;
  }
}

void* HookModule::GetEventFunction(std::int32_t id) {
  bool active = false;
  try {
    active = Activate();
  } catch (...) {
  }
  if (!active || !event_table_ || !event_table_->entries) return nullptr;
  for (std::int32_t i = 0; i < event_table_->count; ++i) {
    if (event_table_->entries[i].id == id) return event_table_->entries[i].function;
  }
  return nullptr;
}

INT_PTR HookModule::Event100(INT_PTR value) {
  const auto function = EventFunction<HookEvent1Function>(*this, kHookEvent100);
  return function ? function(context_, value) : 0;
}

INT_PTR HookModule::Event101() {
  const auto function = EventFunction<HookEvent0Function>(*this, kHookEvent101);
  return function ? function(context_) : 0;
}

INT_PTR HookModule::Event102() {
  const auto function = EventFunction<HookEvent0Function>(*this, kHookEvent102);
  return function ? function(context_) : 0;
}

INT_PTR HookModule::Event103(INT_PTR first, INT_PTR second) {
  const auto function = EventFunction<HookEvent2Function>(*this, kHookEvent103);
  return function ? function(context_, first, second) : 0;
}

INT_PTR HookModule::Event104(INT_PTR value) {
  const auto function = EventFunction<HookEvent1Function>(*this, kHookEvent104);
  return function ? function(context_, value) : 0;
}

INT_PTR HookModule::Event105(INT_PTR first, INT_PTR second) {
  const auto function = EventFunction<HookEvent2Function>(*this, kHookEvent105);
  return function ? function(context_, first, second) : 0;
}

INT_PTR HookModule::Event106(INT_PTR value) {
  const auto function = EventFunction<HookEvent1Function>(*this, kHookEvent106);
  return function ? function(context_, value) : 0;
}

INT_PTR HookModule::Event107(INT_PTR value) {
  const auto function = EventFunction<HookEvent1Function>(*this, kHookEvent107);
  return function ? function(context_, value) : 0;
}

void HookModule::Event300(std::int32_t* status) {
  if (status) *status = InitialStatus();
  if (const auto function = EventFunction<HookStatusFunction>(*this, kHookEvent300)) {
    function(context_, status);
  }
}

void HookModule::Event301() {
  if (const auto function = EventFunction<HookNotifyFunction>(*this, kHookEvent301)) {
    function(context_);
  }
}

// The plug-in's message boxes are centred over their parents during the call: its import of
// MessageBoxW leads to MessageBoxCentering while the key is held.
void HookModule::Event302(INT_PTR first, INT_PTR second, INT_PTR third, std::int32_t* status) {
  if (status) *status = InitialStatus();
  const auto function = EventFunction<HookEvent302Function>(*this, kHookEvent302);
  if (!function) return;
  const WString key = kPluginRedirectionKeyPrefix + hook_name_;
  // Released only when built here: a failed build must not lower a count an outer event holds.
  struct Release {
    const WString& key;
    ModuleLock* lock;
    bool built;
    ~Release() {
      if (built) ReleaseImportMap(key, lock);
    }
  } release{key, lock_, BuildImportMap(key, module_file_->module(), lock_)};
  if (release.built) {
    PatchImport(key, WT("user32.dll"), WT("MessageBoxW"),
                reinterpret_cast<void*>(&MessageBoxCentering));
  }
  function(context_, first, second, third, status);
}

void HookModule::Event200(std::int32_t* status) {
  if (status) *status = InitialStatus();
  if (const auto function = EventFunction<HookStatusFunction>(*this, kHookEvent200)) {
    function(context_, status);
  }
}

void HookModule::Event201() {
  if (const auto function = EventFunction<HookNotifyFunction>(*this, kHookEvent201)) {
    function(context_);
  }
}

bool HookModule::Event202(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e) {
  std::int32_t status = InitialStatus();
  const auto function = EventFunction<HookEvent202Function>(*this, kHookEvent202);
  if (!function) return !required_;
  function(context_, a, b, c, d, e, &status);
  return status != kHookStatusRefused;
}

bool HookModule::Event402(const WCHAR* text, FaxUIParameterIF* parameter) {
  try {
    const auto function = EventFunction<HookEvent402Function>(*this, kHookEvent402);
    if (!function) return true;
    std::int32_t status = InitialStatus();
    function(context_, text, parameter, &status);
    return status != kHookStatusRefused;
  } catch (...) {
    return false;
  }
}

bool HookModule::Event400(INT_PTR first, INT_PTR second) {
  try {
    const auto function = EventFunction<HookEvent400Function>(*this, kHookEvent400);
    if (!function) return true;
    std::int32_t status = InitialStatus();
    function(context_, first, second, &status);
    return status != kHookStatusRefused;
  } catch (...) {
    return false;
  }
}

HookModuleList* HookModuleList::Create(HMODULE configuration_module, ModuleLock* lock,
                                       MetaDataOptions* options, PrinterHandle* printer) {
  HookModuleList* list = nullptr;
  try {
    list = new (std::nothrow) HookModuleList(configuration_module, lock, options, printer);
    if (list && list->Load()) return list;
  } catch (...) {
  }
  delete list;
  return nullptr;
}

HookModuleList::~HookModuleList() { DestroyModules(); }

void HookModuleList::DestroyModules() {
  for (HookModule* module : modules_) delete module;
  modules_.clear();
}

void HookModuleList::GetUiEventModules(std::vector<HookModule*>& modules) {
  GetModulesOfCategory(modules, kUiEventCategory);
}

void HookModuleList::GetCapsDBModules(std::vector<HookModule*>& modules) {
  GetModulesOfCategory(modules, kCapsDBCategory);
}

void HookModuleList::GetGuiModules(std::vector<HookModule*>& modules) {
  GetModulesOfCategory(modules, kGuiCategory);
}

void HookModuleList::GetRenderModules(std::vector<HookModule*>& modules) {
  GetModulesOfCategory(modules, kRenderCategory);
}

HookModule* HookModuleList::FindModule(const WString& hook_name) {
  if (hook_name.empty()) return nullptr;
  for (HookModule* module : modules_) {
    if (module->GetHookName() == hook_name) return module;
  }
  return nullptr;
}

void HookModuleList::GetModulesOfCategory(std::vector<HookModule*>& modules,
                                          const WString& category) {
  for (HookModule* module : modules_) {
    for (const WString& own : module->GetCategories()) {
      if (own == category) {
        modules.push_back(module);
        break;
      }
    }
  }
}

bool HookModuleList::ReadDocument(std::vector<std::uint8_t>& bytes) {
  return store_ &&
         store_->ReadFile(bytes, kHookModulesFolder, kHookModulesName, kUserCopyThenArchive);
}

std::vector<WString> HookModuleList::ReadTextArray(const Json::Value& entry,
                                                   const WString& member) {
  std::vector<WString> texts;
  const std::string name = WideToUtf8(member);
  const Json::Value* array = entry.find(name.data(), name.data() + name.size());
  if (!array || !array->isArray()) return texts;
  for (const Json::Value& element : *array) {
    texts.push_back(element.isString() ? Utf8ToWide(element.asString()) : WString());
  }
  return texts;
}

bool HookModuleList::Load() {
  try {
    WString pdl;
    RegistryAccess(printer_, lock_, kPrinterDriverDataKey).GetString(WT("PDL"), pdl, kCommonScope);

    ModuleFileCache module_files(lock_, configuration_module_, printer_);
    driver_info_.reset(DriverInfo::Create(lock_, configuration_module_, printer_));
    if (!driver_info_) ThrowBadAllocation("Bad Allocation");
    store_ = LocalStorage::Create(
        driver_info_->GetDriverName(), GetPrinterDirectoryName(printer_, lock_),
        GetConfiguredFilePath(configuration_module_, kMetadataArchive),
        StorageParams(configuration_module_, printer_).GetExtensionNames(), WT("cfz"));

    std::vector<std::uint8_t> bytes;
    if (!ReadDocument(bytes)) return false;
    const std::unique_ptr<JsonHelper> json = JsonHelper::CreateFromBytes(bytes, WT(""));
    if (!json) return false;
    const Json::Value& document = json->document;

    // The entries are the first member by name (byte order); a root without members holds no
    // modules.
    if (!document.isObject() || document.empty()) return true;
    const Json::Value& entries = document[document.getMemberNames().front()];
    if (!entries.isArray()) return true;
    for (const Json::Value& entry : entries) {
      const WString hook_name = TextMember(entry, "hookname");
      const WString file_name = TextMember(entry, "filename");
      static constexpr std::string_view kRequired = "required";
      const Json::Value* required =
          entry.isObject() ? entry.find(kRequired.data(), kRequired.data() + kRequired.size())
                           : nullptr;
      std::vector<WString> categories;
      if (entry.isObject()) categories = ReadTextArray(entry, WT("support"));
      const WString path =
          IsBareFileName(file_name) ? module_files.GetLocalPath(WT(""), file_name, WT("")) : WT("");
      if (HookModule* module =
              HookModule::Create(hook_name, path, pdl, categories,
                                 required && required->isBool() && required->asBool(),
                                 configuration_module_, lock_, options_, printer_)) {
        modules_.push_back(module);
      }
    }
    return true;
  } catch (...) {
    DestroyModules();
    throw;
  }
}

}  // namespace faxapi
