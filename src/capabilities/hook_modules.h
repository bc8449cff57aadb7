// The driver's hook modules: plug-in libraries from the plug-in repository archive, listed in
// the metadata document "hookmodules.json", each loaded and activated at its first event.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/hook_plugin.h"
#include "core/platform.h"

namespace faxapi {

class DllFile;
class DriverInfo;
class FaxUIParameterIF;
class LocalStorage;
class PrinterHandle;
struct MetaDataOptions;
struct ModuleLock;

inline constexpr WCHAR kCapsDBCategory[] = WT("capsdb");
inline constexpr WCHAR kGuiCategory[] = WT("gui");
inline constexpr WCHAR kRenderCategory[] = WT("render");
inline constexpr WCHAR kUiEventCategory[] = WT("uievent");

// One plug-in: made without its library, which its first event loads and activates. The status
// of an event starts as a refusal (2) for a required module and as 4 for any other.
class HookModule {
 public:
  // Null when the name or path is empty, a host pointer is null, or memory is short.
  static HookModule* Create(const WString& hook_name, const WString& module_path,
                            const WString& pdl, const std::vector<WString>& categories,
                            bool required, HMODULE configuration_module, ModuleLock* lock,
                            MetaDataOptions* options, PrinterHandle* printer);

  // Calls InActivateHook with the context (a null one too) when the library has it, then frees
  // the library.
  virtual ~HookModule();
  HookModule(const HookModule&) = delete;
  HookModule& operator=(const HookModule&) = delete;

  virtual const WString& GetHookName() const;
  virtual const std::vector<WString>& GetCategories() const;
  // The result of the plug-in's function, 0 without one.
  virtual INT_PTR Event100(INT_PTR value);
  virtual INT_PTR Event101();
  virtual INT_PTR Event102();
  virtual INT_PTR Event103(INT_PTR first, INT_PTR second);
  virtual INT_PTR Event104(INT_PTR value);
  virtual INT_PTR Event105(INT_PTR first, INT_PTR second);
  virtual INT_PTR Event106(INT_PTR value);
  virtual INT_PTR Event107(INT_PTR value);
  // Set the status, then call.
  virtual void Event300(std::int32_t* status);
  virtual void Event301();
  virtual void Event302(INT_PTR first, INT_PTR second, INT_PTR third, std::int32_t* status);
  virtual void Event200(std::int32_t* status);
  virtual void Event201();
  // Without the function, true only for a module that is not required; else true unless the
  // status holds 2 after the call.
  virtual bool Event202(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e);
  // Without the function, true; else true unless the status holds 2 after the call; false when
  // the call raises.
  virtual bool Event402(const WCHAR* text, FaxUIParameterIF* parameter);
  virtual bool Event400(INT_PTR first, INT_PTR second);
  // Loads the library and its event table and calls ActivateHook, once; true when activated.
  virtual bool Activate();
  // False without a library or once a table is held: a module whose activation failed stays
  // inactive.
  virtual bool LoadEventTable();
  // The function of the first table entry with the id; null when activation fails.
  virtual void* GetEventFunction(std::int32_t id);

  bool required() const { return required_; }
  bool activated() const { return activated_; }
  const WString& module_path() const { return module_path_; }

 private:
  HookModule(WString hook_name, WString module_path, WString pdl, std::vector<WString> categories,
             bool required, HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
             MetaDataOptions* options);

  std::int32_t InitialStatus() const {
    return required_ ? kHookStatusRefused : kHookStatusOptional;
  }
  void DestroyModuleFile();

  WString hook_name_;
  WString module_path_;
  WString pdl_;
  std::vector<WString> categories_;
  bool required_;
  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  MetaDataOptions* options_;
  DllFile* module_file_ = nullptr;
  void* context_ = nullptr;
  HookEventTable* event_table_ = nullptr;
  bool activated_ = false;
};

// The modules of "hookmodules.json" in document order, their files extracted from the plug-in
// repository.
class HookModuleList {
 public:
  // A loaded list, or null when "hookmodules.json" cannot be read or anything fails.
  static HookModuleList* Create(HMODULE configuration_module, ModuleLock* lock,
                                MetaDataOptions* options, PrinterHandle* printer);

  // Destroys the modules in list order, then lets go of the store and the driver information.
  virtual ~HookModuleList();
  HookModuleList(const HookModuleList&) = delete;
  HookModuleList& operator=(const HookModuleList&) = delete;

  // The modules of a category in list order, borrowed.
  virtual void GetUiEventModules(std::vector<HookModule*>& modules);
  virtual void GetCapsDBModules(std::vector<HookModule*>& modules);
  virtual void GetGuiModules(std::vector<HookModule*>& modules);
  virtual void GetRenderModules(std::vector<HookModule*>& modules);
  // The first module with exactly this hook name; null for an empty name.
  virtual HookModule* FindModule(const WString& hook_name);
  virtual bool Load();
  // Each module whose categories hold the text exactly, in list order.
  virtual void GetModulesOfCategory(std::vector<HookModule*>& modules, const WString& category);

  const std::vector<HookModule*>& modules() const { return modules_; }

 protected:
  HookModuleList(HMODULE configuration_module, ModuleLock* lock, MetaDataOptions* options,
                 PrinterHandle* printer)
      : configuration_module_(configuration_module),
        lock_(lock),
        options_(options),
        printer_(printer) {}

  // The document's bytes: the user's copy first, then the archive.
  virtual bool ReadDocument(std::vector<std::uint8_t>& bytes);
  // The texts of the entry's array member; a non-string element reads as the empty text.
  virtual std::vector<WString> ReadTextArray(const Json::Value& entry, const WString& member);

 private:
  void DestroyModules();

  HMODULE configuration_module_;
  ModuleLock* lock_;
  MetaDataOptions* options_;
  PrinterHandle* printer_;
  std::vector<HookModule*> modules_;
  std::shared_ptr<DriverInfo> driver_info_;
  std::shared_ptr<LocalStorage> store_;
};

}  // namespace faxapi
