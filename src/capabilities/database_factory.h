// The factory behind the metadata accessor: makes each database and hook facade once and owns it.
#pragma once

#include "core/platform.h"

namespace faxapi {

class CapsDB;
class CapsDBDll;
class CapsDBEventHook;
class CapsDBIF;
class DeviceDB;
class GuiEventHook;
class HookModuleList;
class LangDB;
class MediaTypeDB;
class PaperDB;
class PrinterHandle;
class RenderEventHook;
class UiEventHook;
struct MetaDataOptions;
struct ModuleLock;

// The slot order is kept for the modules that reach the accessor.
class DatabaseFactoryIF {
 public:
  // Null for a null module handle, lock, printer or options, or when memory is short; the
  // binding may be null.
  static DatabaseFactoryIF* Create(HMODULE configuration_module, ModuleLock* lock,
                                   PrinterHandle* printer, MetaDataOptions* options,
                                   CapsDBDll* binding);

  virtual ~DatabaseFactoryIF() = default;
  virtual CapsDBIF* GetCapsDB() = 0;
  virtual LangDB* GetLangDB() = 0;
  virtual PaperDB* GetPaperDB() = 0;
  virtual DeviceDB* GetDeviceDB() = 0;
  virtual MediaTypeDB* GetMediaTypeDB() = 0;
  virtual CapsDBEventHook* GetCapsDBEventHook() = 0;
  virtual GuiEventHook* GetGuiEventHook() = 0;
  virtual RenderEventHook* GetRenderEventHook() = 0;
  virtual UiEventHook* GetUiEventHook() = 0;
};

// Each getter answers the kept object or makes it; a failure answers null and keeps nothing, so
// the next request tries again. The hook facades share one hook-module list.
class DatabaseFactory : public DatabaseFactoryIF {
 public:
  ~DatabaseFactory() override;
  DatabaseFactory(const DatabaseFactory&) = delete;
  DatabaseFactory& operator=(const DatabaseFactory&) = delete;

  CapsDBIF* GetCapsDB() override;
  LangDB* GetLangDB() override;
  PaperDB* GetPaperDB() override;
  DeviceDB* GetDeviceDB() override;
  MediaTypeDB* GetMediaTypeDB() override;
  CapsDBEventHook* GetCapsDBEventHook() override;
  GuiEventHook* GetGuiEventHook() override;
  RenderEventHook* GetRenderEventHook() override;
  UiEventHook* GetUiEventHook() override;

 private:
  friend class DatabaseFactoryIF;
  DatabaseFactory(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                  MetaDataOptions* options, CapsDBDll* binding);
  template <typename Facade>
  Facade* KeptOrMadeFacade(Facade*& kept);

  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  MetaDataOptions* options_;
  CapsDBDll* binding_;
  CapsDB* caps_db_ = nullptr;
  PaperDB* paper_db_ = nullptr;
  DeviceDB* device_db_ = nullptr;
  MediaTypeDB* media_type_db_ = nullptr;
  LangDB* lang_db_ = nullptr;
  // The one hook-module list behind the four facades, made at the first facade request.
  HookModuleList* hook_modules_ = nullptr;
  CapsDBEventHook* caps_db_event_hook_ = nullptr;
  GuiEventHook* gui_event_hook_ = nullptr;
  RenderEventHook* render_event_hook_ = nullptr;
  UiEventHook* ui_event_hook_ = nullptr;
};

}  // namespace faxapi
