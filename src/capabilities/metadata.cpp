#include "capabilities/metadata.h"

#include <new>

#include "capabilities/database_factory.h"
#include "core/errors.h"

namespace faxapi {
namespace {

// The kept object, or the factory's answer, kept when not null; null on any exception.
template <typename T, typename Getter>
T* KeptOrMade(T*& kept, DatabaseFactoryIF* factory, Getter getter) {
  if (kept) return kept;
  try {
    kept = (factory->*getter)();
  } catch (...) {
    kept = nullptr;
  }
  return kept;
}

}  // namespace

MetaData* MetaData::Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                           MetaDataOptions* options, CapsDBDll* binding) {
  if (!printer || !options) return nullptr;
  MetaData* metadata = nullptr;
  try {
    metadata = new (std::nothrow) MetaData(configuration_module, lock, printer, options, binding);
    if (!metadata) ThrowBadAllocation("Bad Allocation : MetaData.");
    metadata->factory_ =
        DatabaseFactoryIF::Create(configuration_module, lock, printer, options, binding);
    if (!metadata->factory_) ThrowBadAllocation("Bad Allocation : DatabaseFactory.");
    return metadata;
  } catch (...) {
    delete metadata;
    return nullptr;
  }
}

MetaData::MetaData(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                   MetaDataOptions* options, CapsDBDll* binding)
    : configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      options_(options),
      binding_(binding) {}

// The kept objects are the factory's.
MetaData::~MetaData() { delete factory_; }

CapsDBIF* MetaData::GetCapsDB() {
  return KeptOrMade(caps_db_, factory_, &DatabaseFactoryIF::GetCapsDB);
}

LangDB* MetaData::GetLangDB() {
  return KeptOrMade(lang_db_, factory_, &DatabaseFactoryIF::GetLangDB);
}

PaperDB* MetaData::GetPaperDB() {
  return KeptOrMade(paper_db_, factory_, &DatabaseFactoryIF::GetPaperDB);
}

DeviceDB* MetaData::GetDeviceDB() {
  return KeptOrMade(device_db_, factory_, &DatabaseFactoryIF::GetDeviceDB);
}

MediaTypeDB* MetaData::GetMediaTypeDB() {
  return KeptOrMade(media_type_db_, factory_, &DatabaseFactoryIF::GetMediaTypeDB);
}

CapsDBEventHook* MetaData::GetCapsDBEventHook() {
  return KeptOrMade(caps_db_event_hook_, factory_, &DatabaseFactoryIF::GetCapsDBEventHook);
}

GuiEventHook* MetaData::GetGuiEventHook() {
  return KeptOrMade(gui_event_hook_, factory_, &DatabaseFactoryIF::GetGuiEventHook);
}

RenderEventHook* MetaData::GetRenderEventHook() {
  return KeptOrMade(render_event_hook_, factory_, &DatabaseFactoryIF::GetRenderEventHook);
}

UiEventHook* MetaData::GetUiEventHook() {
  return KeptOrMade(ui_event_hook_, factory_, &DatabaseFactoryIF::GetUiEventHook);
}

}  // namespace faxapi
