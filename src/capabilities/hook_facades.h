// The facades that turn requests of the host and of the capabilities module into events of the
// hook modules: by category ("uievent", "capsdb", "render") or for one module by its hook name.
// Without a list or a module every operation answers its default and sends nothing. The order of
// the operations is kept for the modules that receive a facade.
#pragma once

#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

class FaxUIParameterIF;
class HookModuleList;

class UiEventHook : public ModuleInterface {
 public:
  // Null for a null list or when memory is short.
  static UiEventHook* Create(HookModuleList* list);
  // Event 402 to each "uievent" module in list order, up to the first refusal; the last answer,
  // true when there is no such module.
  virtual bool Notify(const WCHAR* text, FaxUIParameterIF* parameter) = 0;
  virtual void Event400(INT_PTR first, INT_PTR second) = 0;
};

// One node of the module-name list: the hook name (zero-filled, its length plus one units) and
// the next node.
struct HookModuleName {
  WCHAR* text;
  HookModuleName* next;
};

class CapsDBEventHook : public ModuleInterface {
 public:
  // Null when memory is short.
  static CapsDBEventHook* Create(HookModuleList* list);
  // The hook names of the "capsdb" modules in list order; null when there is none (or when
  // memory runs out while the list is built). Returned with FreeModuleNames.
  virtual HookModuleName* GetModuleNames() = 0;
  virtual void FreeModuleNames(HookModuleName* first) = 0;
  virtual void Event100(const WCHAR* hook_name, INT_PTR value) = 0;
  virtual void Event101(const WCHAR* hook_name) = 0;
  // 0 when the event reaches no module.
  virtual INT_PTR Event102(const WCHAR* hook_name) = 0;
  // 1 when the event reaches no module.
  virtual INT_PTR Event103(const WCHAR* hook_name, INT_PTR first, INT_PTR second) = 0;
  // 0 when the event reaches no module.
  virtual INT_PTR Event104(const WCHAR* hook_name, INT_PTR value) = 0;
  virtual void Event105(const WCHAR* hook_name, INT_PTR first, INT_PTR second) = 0;
  virtual void Event106(const WCHAR* hook_name, INT_PTR value) = 0;
  virtual void Event107(const WCHAR* hook_name, INT_PTR value) = 0;
};

class RenderEventHook : public ModuleInterface {
 public:
  // Null when memory is short.
  static RenderEventHook* Create(HookModuleList* list);
  // Each "render" module with one status shared by all; answers are not read.
  virtual void Event200() = 0;
  virtual void Event201() = 0;
  // Up to the first refusal; the last answer, true when there is no such module.
  virtual bool Event202(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e) = 0;
};

class GuiEventHook : public ModuleInterface {
 public:
  // Null when memory is short.
  static GuiEventHook* Create(HookModuleList* list);
  virtual void Event300(const WCHAR* hook_name) = 0;
  virtual void Event301(const WCHAR* hook_name) = 0;
  virtual void Event302(const WCHAR* hook_name, INT_PTR first, INT_PTR second, INT_PTR third) = 0;
};

}  // namespace faxapi
