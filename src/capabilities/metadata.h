// The metadata accessor: the one object through which a session reaches the capabilities
// database and the metadata databases, each made once by its factory and then kept.
#pragma once

#include <cstdint>

#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

class CapsDBDll;
class CapsDBEventHook;
class CapsDBIF;
class DatabaseFactoryIF;
class DeviceDB;
class GuiEventHook;
class LangDB;
class MediaTypeDB;
class PaperDB;
class PrinterHandle;
class RenderEventHook;
class UiEventHook;
struct ModuleLock;

// Feature flags shared by the session's components, tested by mask. Plug-ins receive the record
// and read the flags after the vtable pointer.
struct MetaDataOptions : ModuleInterface {
  static constexpr std::int32_t kCreateObjectFlag = 0x1;  // CDB_CreateObject's flag is 1
  static constexpr std::int32_t kHostDatabases = 0x2;     // event facade, host wording and paper
  static constexpr std::int32_t kPortInformation = 0x4;   // port name and attributes
  static constexpr std::int32_t kConnectionKind0 = 0x40;
  static constexpr std::int32_t kConnectionKind2 = 0x100;
  static constexpr std::int32_t kSessionFlags = 46;

  explicit MetaDataOptions(std::int32_t flags_ = kSessionFlags) : flags(flags_) {}

  void* DeletingDestructor(unsigned int flags_) final {
    return DestroyThroughVirtualDestructor(this, flags_);
  }
  virtual ~MetaDataOptions() = default;

  bool Has(std::int32_t mask) const { return (flags & mask) != 0; }

  std::int32_t flags;
};

// The slot order is kept for the modules that receive the accessor.
class MetaDataIF : public ModuleInterface {
 public:
  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }
  virtual CapsDBIF* GetCapsDB() = 0;
  virtual LangDB* GetLangDB() = 0;
  virtual PaperDB* GetPaperDB() = 0;
  virtual DeviceDB* GetDeviceDB() = 0;
  virtual MediaTypeDB* GetMediaTypeDB() = 0;
  virtual CapsDBEventHook* GetCapsDBEventHook() = 0;
  virtual GuiEventHook* GetGuiEventHook() = 0;
  virtual RenderEventHook* GetRenderEventHook() = 0;
  virtual UiEventHook* GetUiEventHook() = 0;
  virtual MetaDataOptions* GetOptions() = 0;
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~MetaDataIF() = default;
};

// Every getter answers the kept object, or asks the factory, keeps a non-null answer and answers
// it (null on failure, asked again next time). Callers borrow the objects for the accessor's
// life; the factory owns them.
class MetaData : public MetaDataIF {
 public:
  // Null for a null printer or options or when the factory cannot be made. The binding is
  // borrowed and may be null.
  static MetaData* Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                          MetaDataOptions* options, CapsDBDll* binding);

  ~MetaData() override;
  MetaData(const MetaData&) = delete;
  MetaData& operator=(const MetaData&) = delete;

  CapsDBIF* GetCapsDB() override;
  LangDB* GetLangDB() override;
  PaperDB* GetPaperDB() override;
  DeviceDB* GetDeviceDB() override;
  MediaTypeDB* GetMediaTypeDB() override;
  CapsDBEventHook* GetCapsDBEventHook() override;
  GuiEventHook* GetGuiEventHook() override;
  RenderEventHook* GetRenderEventHook() override;
  UiEventHook* GetUiEventHook() override;
  MetaDataOptions* GetOptions() override { return options_; }

 private:
  MetaData(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
           MetaDataOptions* options, CapsDBDll* binding);

  // What the accessor was made with; the factory holds its own copies and makes everything.
  [[maybe_unused]] HMODULE configuration_module_;
  [[maybe_unused]] ModuleLock* lock_;
  [[maybe_unused]] PrinterHandle* printer_;
  MetaDataOptions* options_;
  [[maybe_unused]] CapsDBDll* binding_;
  DatabaseFactoryIF* factory_ = nullptr;
  CapsDBIF* caps_db_ = nullptr;
  LangDB* lang_db_ = nullptr;
  PaperDB* paper_db_ = nullptr;
  DeviceDB* device_db_ = nullptr;
  MediaTypeDB* media_type_db_ = nullptr;
  CapsDBEventHook* caps_db_event_hook_ = nullptr;
  GuiEventHook* gui_event_hook_ = nullptr;
  RenderEventHook* render_event_hook_ = nullptr;
  UiEventHook* ui_event_hook_ = nullptr;
};

}  // namespace faxapi
