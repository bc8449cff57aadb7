/*
 * Makes the databases and event-hook facades of one printer on first request and keeps them until
 * the factory is destroyed. The capabilities database comes first, since the wording and paper
 * databases are created with it and the media-type database needs one of its values. The facades
 * share a single hook-module list. A getter that fails leaves its pointer null, so the next
 * request tries again.
 */
#include "capabilities/database_factory.h"

#include <new>
#include <string_view>

#include "capabilities/capsdb.h"
#include "capabilities/device_db.h"
#include "capabilities/hook_facades.h"
#include "capabilities/hook_modules.h"
#include "capabilities/lang_db.h"
#include "capabilities/media_type_db.h"
#include "capabilities/metadata.h"
#include "capabilities/paper_db.h"
#include "core/errors.h"

namespace faxapi {

DatabaseFactoryIF* DatabaseFactoryIF::Create(HMODULE configuration_module, ModuleLock* lock,
                                             PrinterHandle* printer, MetaDataOptions* options,
                                             CapsDBDll* binding) {
  // The binding alone may be null here; it is passed on to CapsDB::Create as it stands.
  if (!configuration_module || !lock || !printer || !options) return nullptr;
  try {
    DatabaseFactoryIF* factory =
        new (std::nothrow) DatabaseFactory(configuration_module, lock, printer, options, binding);
    if (!factory) ThrowBadAllocation("Bad Allocation : DatabaseFactory.");
    return factory;
  } catch (...) {
    return nullptr;
  }
}

// These five pointers are borrowed: the destructor leaves them alone, so they must outlive the
// factory.
DatabaseFactory::DatabaseFactory(HMODULE configuration_module, ModuleLock* lock,
                                 PrinterHandle* printer, MetaDataOptions* options,
                                 CapsDBDll* binding)
    : configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      options_(options),
      binding_(binding) {}

// Users go before what they were made with: the wording and paper databases before the
// capabilities database, that one before its event hook, and the facades before the hook-module
// list.
DatabaseFactory::~DatabaseFactory() {
  delete device_db_;
  delete paper_db_;
  delete lang_db_;
  delete caps_db_;
  delete media_type_db_;
  DeleteModuleObject(caps_db_event_hook_);
  DeleteModuleObject(gui_event_hook_);
  DeleteModuleObject(render_event_hook_);
  DeleteModuleObject(ui_event_hook_);
  delete hook_modules_;
}

// The kept facade, or one made over the hook-module list (made first when there is none); null
// without a list. A list or facade that could not be made is tried again at the next request.
template <typename Facade>
Facade* DatabaseFactory::KeptOrMadeFacade(Facade*& kept) {
  // The argument is a reference to the member, so a facade made below is kept for later calls.
  if (kept) return kept;
  if (!hook_modules_) {
    hook_modules_ = HookModuleList::Create(configuration_module_, lock_, options_, printer_);
  }
  if (hook_modules_) kept = Facade::Create(hook_modules_);
  return kept;
}

CapsDBIF* DatabaseFactory::GetCapsDB() {
  if (caps_db_) return caps_db_;
  try {
    // Without the kHostDatabases option no hook is requested, so this call does not cause the hook
    // modules to be loaded.
    CapsDBEventHook* event_hook =
        options_->Has(MetaDataOptions::kHostDatabases) ? GetCapsDBEventHook() : nullptr;
    caps_db_ =
        CapsDB::Create(configuration_module_, lock_, printer_, binding_, options_, event_hook);
  } catch (...) {
    caps_db_ = nullptr;
  }
  return caps_db_;
}

LangDB* DatabaseFactory::GetLangDB() {
  if (lang_db_) return lang_db_;
  try {
    // GetCapsDB turns its failures into null, and that null is handed to LangDB::Create unchanged.
    CapsDBIF* caps_db = caps_db_ ? caps_db_ : GetCapsDB();
    lang_db_ = LangDB::Create(configuration_module_, lock_, printer_, caps_db);
    if (!lang_db_) ThrowBadAllocation("Bad Allocation : LangDB.");
  } catch (...) {
    lang_db_ = nullptr;
  }
  return lang_db_;
}

PaperDB* DatabaseFactory::GetPaperDB() {
  if (paper_db_) return paper_db_;
  try {
    CapsDBIF* caps_db = caps_db_ ? caps_db_ : GetCapsDB();
    paper_db_ = PaperDB::Create(configuration_module_, lock_, printer_, caps_db);
    // The handler below catches this, so callers see a null result and not an exception.
    if (!paper_db_) ThrowBadAllocation("Bad Allocation : PaperDB.");
  } catch (...) {
    paper_db_ = nullptr;
  }
  return paper_db_;
}

DeviceDB* DatabaseFactory::GetDeviceDB() {
  if (!device_db_) device_db_ = DeviceDB::Create(configuration_module_, lock_, printer_);
  return device_db_;
}

// The platform flag: the capabilities item "controllerplatformtype" reads exactly "2".
MediaTypeDB* DatabaseFactory::GetMediaTypeDB() {
  if (media_type_db_) return media_type_db_;
  try {
    CapsDBIF* caps_db = caps_db_ ? caps_db_ : GetCapsDB();
    bool platform = false;
    if (caps_db) {
      WCHAR* value = caps_db->GetItemCurrentValue(WT("controllerplatformtype"));
      // The whole text must match: "2" sets the flag, while "20", "02" or a null text leave it
      // false. The view makes no copy, and the text is released only after the comparison.
      platform = value && WStringView(value) == WT("2");
      if (value) caps_db->ReleaseStream(value);
    }
    // The flag is read once, at creation; a later change of the item does not reach a media-type
    // database already kept.
    media_type_db_ = MediaTypeDB::Create(configuration_module_, lock_, printer_, platform);
    if (!media_type_db_) ThrowBadAllocation("Bad Allocation : MediaTypeDB.");
  } catch (...) {
    media_type_db_ = nullptr;
  }
  return media_type_db_;
}

CapsDBEventHook* DatabaseFactory::GetCapsDBEventHook() {
  return KeptOrMadeFacade(caps_db_event_hook_);
}

GuiEventHook* DatabaseFactory::GetGuiEventHook() { return KeptOrMadeFacade(gui_event_hook_); }

RenderEventHook* DatabaseFactory::GetRenderEventHook() {
  return KeptOrMadeFacade(render_event_hook_);
}

UiEventHook* DatabaseFactory::GetUiEventHook() { return KeptOrMadeFacade(ui_event_hook_); }

}  // namespace faxapi
