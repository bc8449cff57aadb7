/*
 * Holds one object of the capabilities-database module together with the context its callbacks
 * use. Requests go through Connect(false, nullptr), which returns at once when an object is held
 * and makes one otherwise, and then call a function of the binding's entry-point table. Three name
 * lists and the model name are kept after the first fetch until a disconnect or an update releases
 * them; other results are passed on without being kept. A reconnect replaces object, context and
 * caches together.
 */
#include "capabilities/capsdb.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "capabilities/capsdb_dll.h"
#include "capabilities/metadata.h"
#include "core/errors.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "core/system_environment.h"
#include "core/wide_text.h"

namespace faxapi {

CapsDB* CapsDB::Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                       CapsDBDll* binding, MetaDataOptions* options, CapsDBEventHook* event_hook) {
  if (!configuration_module || !lock || !printer || !options) return nullptr;
  try {
    CapsDB* caps_db = new (std::nothrow)
        CapsDB(configuration_module, lock, printer, binding, options, event_hook);
    if (!caps_db) ThrowBadAllocation("Bad Allocation : CapsDB.");
    return caps_db;
  } catch (...) {
    return nullptr;
  }
}

// Ownership is settled here, because binding_ alone cannot tell later: Connect fills it in when
// none was given.
CapsDB::CapsDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
               CapsDBDll* binding, MetaDataOptions* options, CapsDBEventHook* event_hook)
    : configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      binding_(binding),
      event_hook_(event_hook),
      options_(options),
      owns_binding_(binding == nullptr) {}

CapsDB::~CapsDB() {
  // The object and the caches are released through the binding, so this has to come before the
  // binding is deleted.
  Disconnect();
  if (owns_binding_) delete binding_;
}

bool CapsDB::Connect(bool force, const WCHAR* model) {
  try {
    // Without force a held object wins, and the model passed in is ignored.
    if (!force && object_) return true;
    // A failed attempt leaves binding_ null, so the next call tries again.
    if (owns_binding_ && !binding_) binding_ = CapsDBDll::Create(configuration_module_);
    if (!binding_) return false;

    WString model_text = model ? model : WT("");
    // An empty model counts as none given, so the stored name is read for it too.
    if (model_text.empty()) model_text = ReadModelName();

    // A context of its own for the new object: the one the held object calls back into stays
    // until that object is released.
    std::unique_ptr<CapsDBCallbackContext> context(
        NewOrThrow<CapsDBCallbackContext>("Bad Allocation : CapsDBCallbackContext."));
    // The context is completed before CreateObject, which receives pointers to it through both
    // access tables.
    context->lock = lock_;
    context->printer = printer_;
    context->configuration_module = configuration_module_;
    context->options = options_;
    const CDB_DataAccess_S data_access = MakeDataAccess(context.get());
    const CDB_PrinterInfoAccess_S printer_info = MakePrinterInfoAccess(context.get());
    const WString user_name = SystemEnvironment().GetUserName(false);

    const CDBHandle object = binding_->entry_points().CreateObject(
        model_text.c_str(), &data_access, &printer_info, user_name.c_str(),
        options_->Has(MetaDataOptions::kCreateObjectFlag) ? 1 : 0, 0, event_hook_);
    // On failure the unique_ptr deletes the new context, while the held object, its context and
    // its caches have not been touched.
    if (!object) return false;

    // This must precede the two assignments, since it clears both fields. It also drops the cached
    // lists, so names from the old object are not served for the new one.
    Disconnect();
    object_ = object;
    context_ = context.release();
    // A wording database made while the object was being created is dropped here unless the option
    // lets the host use it. A later wording request makes another.
    if (!options_->Has(MetaDataOptions::kHostDatabases)) context_->DestroyWordingDatabase();
    return true;
  } catch (...) {
    return false;
  }
}

WString CapsDB::ReadModelName() {
  WString model;
  RegistryAccess(printer_, lock_, kPrinterDriverDataKey)
      .GetString(WT("PrinterModelName"), model, kCommonScope);
  return model;
}

// Needs a bound module, as binding_ is used without a test: Disconnect calls this only with an
// object held, DoUpdateNow only after a successful Connect. The loop goes over the addresses of
// the fields so that it can null them, which makes a second call harmless.
void CapsDB::ReleaseCaches() {
  const CapsDBEntryPoints& entry = binding_->entry_points();
  for (CDB_NameNode** list : {&feature_list_, &option_list_, &attribute_list_}) {
    if (*list) entry.ReleaseList(*list);
    *list = nullptr;
  }
  if (model_name_) entry.ReleaseStream(model_name_);
  model_name_ = nullptr;
}

// The caches go first, then the object, and the context last because the object may call into it.
// The fields are cleared even after an exception, which is swallowed because the destructor runs
// this too.
void CapsDB::Disconnect() {
  try {
    if (object_) {
      ReleaseCaches();
      binding_->entry_points().ReleaseObject(object_);
    }
  } catch (...) {
  }
  object_ = nullptr;
  delete context_;
  context_ = nullptr;
}

void CapsDB::SetValueAccess(const CapsValueAccess* /*access*/) {}

CDB_NameNode* CapsDB::GetExtendDLLFileNameList() {
  if (!Connect(false, nullptr)) return nullptr;
  // No field keeps this list, so every call asks the module again.
  return binding_->entry_points().GetExtendDLLFileNameList(object_);
}

CDB_NameNode* CapsDB::GetFeatureNameList() {
  if (!Connect(false, nullptr)) return nullptr;
  // The list stays with this wrapper: callers must not hand it to ReleaseList, and their pointer
  // ends with the next update or successful reconnect. A null answer is not remembered, so the
  // next call asks again. The option, attribute and model-name getters follow the same rule.
  if (!feature_list_) feature_list_ = binding_->entry_points().GetFeatureNameList(object_);
  return feature_list_;
}

CDB_NameNode* CapsDB::GetOptionNameList() {
  if (!Connect(false, nullptr)) return nullptr;
  if (!option_list_) option_list_ = binding_->entry_points().GetOptionNameList(object_);
  return option_list_;
}

CDB_NameNode* CapsDB::GetAttributeNameList() {
  if (!Connect(false, nullptr)) return nullptr;
  if (!attribute_list_) attribute_list_ = binding_->entry_points().GetAttributeNameList(object_);
  return attribute_list_;
}

WCHAR* CapsDB::GetItemCurrentValue(const WCHAR* name) {
  if (!Connect(false, nullptr)) return nullptr;
  return binding_->entry_points().GetItemCurrentValue(object_, name);
}

CDB_Item* CapsDB::GetItem(const WCHAR* name) {
  if (!Connect(false, nullptr)) return nullptr;
  return binding_->entry_points().GetItem(object_, name);
}

WCHAR* CapsDB::GetDisplayString(const WCHAR* first, const WCHAR* second) {
  if (!Connect(false, nullptr)) return nullptr;
  return binding_->entry_points().GetDisplayString(object_, first, second);
}

void* CapsDB::GetItemStaticInfo(const WCHAR* argument) {
  if (!Connect(false, nullptr)) return nullptr;
  return binding_->entry_points().GetItemStaticInfo(object_, argument);
}

void* CapsDB::GetDataItemList(const WCHAR* argument) {
  if (!Connect(false, nullptr)) return nullptr;
  return binding_->entry_points().GetDataItemList(object_, argument);
}

void CapsDB::ReleaseStream(WCHAR* text) {
  if (!text || !Connect(false, nullptr)) return;
  binding_->entry_points().ReleaseStream(text);
}

void CapsDB::ReleaseList(void* list) {
  if (!list || !Connect(false, nullptr)) return;
  binding_->entry_points().ReleaseList(list);
}

// Static info and data item lists both go back through the module's one list release.
void CapsDB::ReleaseStaticInfo(void* list) { ReleaseList(list); }

void CapsDB::ReleaseDataItemList(void* list) { ReleaseList(list); }

bool CapsDB::SetItemCurrentValue(const WCHAR* name, const WCHAR* value, INT flag) {
  if (!Connect(false, nullptr)) return false;
  // Success is exactly 1 here, while the multi-item and reset calls accept any value but 0.
  return binding_->entry_points().SetItemCurrentValue(object_, name, value, flag) == 1;
}

bool CapsDB::SetMultiItemCurrentValue(const WCHAR* settings) {
  if (!Connect(false, nullptr)) return false;
  // This entry may be null in the table, in which case the answer is false.
  const auto set = binding_->entry_points().SetMultiItemCurrentValue;
  return set && set(object_, settings) != 0;
}

bool CapsDB::ResetItemCurrentValue(const WCHAR* argument) {
  if (!Connect(false, nullptr)) return false;
  return binding_->entry_points().ResetItemCurrentValue(object_, argument) != 0;
}

bool CapsDB::ResetMultiItemCurrentValue(const WCHAR* text) {
  if (!Connect(false, nullptr)) return false;
  const auto reset = binding_->entry_points().ResetMultiItemCurrentValue;
  return reset && reset(object_, text) != 0;
}

DWORD CapsDB::DoUpdateNow(bool flag) {
  // Returns before the caches are touched; nothing could refill them without a connection.
  if (!Connect(false, nullptr)) return CDB_UPDATE_FAILED;
  const DWORD status = binding_->entry_points().DoUpdateNow(object_, flag ? TRUE : FALSE);
  // Both conditions count: an update called with flag false leaves the carried-over settings
  // alone, whatever its status.
  if (flag && status != CDB_UPDATE_NOTHING && status != CDB_UPDATE_FAILED) {
    // The device has answered: the settings carried over from the upgrade are no longer needed.
    RegistryAccess store(printer_, lock_, kPrinterDriverDataKey);
    // This value gates the whole step, so once it is deleted later updates skip the block.
    if (store.HasValue(WT("Upgrade_Bidi_Settings"), kUiScope)) {
      store.SetDword(WT("Upgrade_Bidi_Worked"), 0, kCommonScope);
      store.DeleteValue(WT("Upgrade_Bidi_Settings"), kUiScope);
      store.DeleteValue(WT("Upgrade_Bidi_ModelName"), kCommonScope);
    }
  }
  // Runs whatever the status, so pointers from the cached getters end here even when the update
  // failed. The four calls below fill the caches again, and their results are not needed.
  ReleaseCaches();
  GetFeatureNameList();
  GetOptionNameList();
  GetAttributeNameList();
  GetModelName();
  return status;
}

const WCHAR* CapsDB::GetModelName() {
  if (!Connect(false, nullptr)) return nullptr;
  if (!model_name_) model_name_ = binding_->entry_points().GetModelName(object_);
  return model_name_;
}

bool CapsDB::Reconnect(const WCHAR* model) {
  // Null is refused, but empty text passes and makes Connect read the stored name.
  if (!model) return false;
  return Connect(true, model);
}

bool CapsDB::UpdateExtPSZ(const WCHAR* argument) {
  if (!Connect(false, nullptr)) return false;
  // This entry takes no object handle; connecting first is still needed because it sets up the
  // binding.
  const auto update = binding_->entry_points().UpdateExtPSZ;
  return update && update(argument, printer_->GetDriverName()) == 1;
}

bool NameListToVector(const CDB_NameNode* list, std::vector<WString>& names) {
  if (!list) return false;
  // Names already in the vector stay. Nodes without a text are skipped, so a list made only of
  // such nodes answers true and adds nothing.
  for (const CDB_NameNode* node = list; node; node = node->next) {
    if (node->text) names.emplace_back(node->text);
  }
  return true;
}

namespace {

// The kind text decides which structure kind_data is cast to, so a new kind needs a branch of its
// own before its data may be read. String limits are whole counts and are formatted with 0
// decimals.
WString FormatItemLimit(const CDB_Item* item, bool maximum) {
  if (!item || !item->kind || !item->kind_data) return {};
  const WStringView kind(item->kind);
  if (kind == WT("range")) {
    const auto* range = static_cast<const CDB_RangeData*>(item->kind_data);
    return FormatFixedPoint(maximum ? range->maximum : range->minimum, range->decimals);
  }
  if (kind == WT("string")) {
    const auto* text = static_cast<const CDB_StringData*>(item->kind_data);
    return FormatFixedPoint(maximum ? text->maximum_length : text->minimum_length, 0);
  }
  return {};
}

}  // namespace

WString FormatItemMinimum(const CDB_Item* item) { return FormatItemLimit(item, false); }

WString FormatItemMaximum(const CDB_Item* item) { return FormatItemLimit(item, true); }

}  // namespace faxapi
