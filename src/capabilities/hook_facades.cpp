#include "capabilities/hook_facades.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "capabilities/hook_modules.h"
#include "core/errors.h"

namespace faxapi {
namespace {

// The module with the hook name; null without a list, a name or such a module.
HookModule* Addressed(HookModuleList* list, const WCHAR* hook_name) {
  return list && hook_name ? list->FindModule(hook_name) : nullptr;
}

class UiEventHookImpl final : public ModuleObject<UiEventHook, UiEventHookImpl> {
 public:
  explicit UiEventHookImpl(HookModuleList* list) : list_(list) {}

  bool Notify(const WCHAR* text, FaxUIParameterIF* parameter) override {
    if (!list_) return true;
    std::vector<HookModule*> modules;
    list_->GetUiEventModules(modules);
    bool answer = true;
    for (HookModule* module : modules) {
      answer = module->Event402(text, parameter);
      if (!answer) break;
    }
    return answer;
  }

  void Event400(INT_PTR first, INT_PTR second) override {
    if (!list_) return;
    std::vector<HookModule*> modules;
    list_->GetUiEventModules(modules);
    for (HookModule* module : modules) {
      if (!module->Event400(first, second)) break;
    }
  }

 private:
  HookModuleList* list_;
};

class CapsDBEventHookImpl final : public ModuleObject<CapsDBEventHook, CapsDBEventHookImpl> {
 public:
  explicit CapsDBEventHookImpl(HookModuleList* list) : list_(list) {}

  HookModuleName* GetModuleNames() override {
    if (!list_) return nullptr;
    std::vector<HookModule*> modules;
    list_->GetCapsDBModules(modules);
    HookModuleName* first = nullptr;
    HookModuleName** tail = &first;
    for (HookModule* module : modules) {
      const WString& name = module->GetHookName();
      auto* node = new (std::nothrow) HookModuleName{nullptr, nullptr};
      WCHAR* text = node ? new (std::nothrow) WCHAR[name.size() + 1]() : nullptr;
      if (!text) {
        // Short of memory: nothing of a partial list is handed out.
        delete node;
        FreeModuleNames(first);
        return nullptr;
      }
      std::memcpy(text, name.data(), name.size() * sizeof(WCHAR));
      node->text = text;
      *tail = node;
      tail = &node->next;
    }
    return first;
  }

  void FreeModuleNames(HookModuleName* first) override {
    while (first) {
      HookModuleName* next = first->next;
      delete[] first->text;
      delete first;
      first = next;
    }
  }

  void Event100(const WCHAR* hook_name, INT_PTR value) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event100(value);
  }
  void Event101(const WCHAR* hook_name) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event101();
  }
  INT_PTR Event102(const WCHAR* hook_name) override {
    HookModule* module = Addressed(list_, hook_name);
    return module ? module->Event102() : 0;
  }
  INT_PTR Event103(const WCHAR* hook_name, INT_PTR first, INT_PTR second) override {
    HookModule* module = Addressed(list_, hook_name);
    return module ? module->Event103(first, second) : 1;
  }
  INT_PTR Event104(const WCHAR* hook_name, INT_PTR value) override {
    HookModule* module = Addressed(list_, hook_name);
    return module ? module->Event104(value) : 0;
  }
  void Event105(const WCHAR* hook_name, INT_PTR first, INT_PTR second) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event105(first, second);
  }
  void Event106(const WCHAR* hook_name, INT_PTR value) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event106(value);
  }
  void Event107(const WCHAR* hook_name, INT_PTR value) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event107(value);
  }

 private:
  HookModuleList* list_;
};

class RenderEventHookImpl final : public ModuleObject<RenderEventHook, RenderEventHookImpl> {
 public:
  explicit RenderEventHookImpl(HookModuleList* list) : list_(list) {}

  void Event200() override {
    if (!list_) return;
    std::int32_t status = 0;
    for (HookModule* module : Modules()) module->Event200(&status);
  }

  void Event201() override {
    if (!list_) return;
    for (HookModule* module : Modules()) module->Event201();
  }

  bool Event202(INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d, INT_PTR e) override {
    if (!list_) return true;
    bool answer = true;
    for (HookModule* module : Modules()) {
      answer = module->Event202(a, b, c, d, e);
      if (!answer) break;
    }
    return answer;
  }

 private:
  std::vector<HookModule*> Modules() {
    std::vector<HookModule*> modules;
    list_->GetRenderModules(modules);
    return modules;
  }

  HookModuleList* list_;
};

class GuiEventHookImpl final : public ModuleObject<GuiEventHook, GuiEventHookImpl> {
 public:
  explicit GuiEventHookImpl(HookModuleList* list) : list_(list) {}

  void Event300(const WCHAR* hook_name) override {
    std::int32_t status = 0;
    if (HookModule* module = Addressed(list_, hook_name)) module->Event300(&status);
  }
  void Event301(const WCHAR* hook_name) override {
    if (HookModule* module = Addressed(list_, hook_name)) module->Event301();
  }
  void Event302(const WCHAR* hook_name, INT_PTR first, INT_PTR second, INT_PTR third) override {
    std::int32_t status = 0;
    if (HookModule* module = Addressed(list_, hook_name)) {
      module->Event302(first, second, third, &status);
    }
  }

 private:
  HookModuleList* list_;
};

}  // namespace

UiEventHook* UiEventHook::Create(HookModuleList* list) {
  if (!list) return nullptr;
  try {
    UiEventHook* facade = new (std::nothrow) UiEventHookImpl(list);
    if (!facade) ThrowBadAllocation("Bad Allocation : UiEventHook.");
    return facade;
  } catch (...) {
    return nullptr;
  }
}

CapsDBEventHook* CapsDBEventHook::Create(HookModuleList* list) {
  return new (std::nothrow) CapsDBEventHookImpl(list);
}

RenderEventHook* RenderEventHook::Create(HookModuleList* list) {
  return new (std::nothrow) RenderEventHookImpl(list);
}

GuiEventHook* GuiEventHook::Create(HookModuleList* list) {
  return new (std::nothrow) GuiEventHookImpl(list);
}

}  // namespace faxapi
