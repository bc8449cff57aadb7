// The sample "gui" hook plug-in (gui_message_plugin.h).
#include "gui_message_plugin.h"

#include <cstdint>

#include "capabilities/hook_plugin.h"
#include "core/platform.h"
#include "module_export.h"

namespace {

int last_answer = -1;

int ShowBox(HWND owner, const WCHAR* text, const WCHAR* caption) {
#ifdef FAXAPI_GUI_PLUGIN_LOOKUP
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto show = reinterpret_cast<MessageBoxFunction>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(WT("user32.dll")), "MessageBoxW")));
  return show ? show(owner, text, caption, MB_OK) : 0;
#else
  return MessageBoxW(owner, text, caption, MB_OK);
#endif
}

void OnEvent302(void* /*context*/, INT_PTR owner, INT_PTR text, INT_PTR caption,
                std::int32_t* /*status*/) {
  const auto* message = reinterpret_cast<const WCHAR*>(text);
  const auto* title = reinterpret_cast<const WCHAR*>(caption);
  last_answer = ShowBox(reinterpret_cast<HWND>(owner), message ? message : WT("Sample message"),
                        title ? title : WT("Sample plug-in"));
}

const faxapi::HookEventEntry kEvents[] = {
    {faxapi::kHookEvent302, reinterpret_cast<void*>(&OnEvent302)},
};

int context_tag = 0;

}  // namespace

SAMPLE_EXPORT std::int32_t GetEventHookFuncList(std::int32_t version,
                                                faxapi::HookEventTable* table) {
  if (version != faxapi::kEventHookFuncListVersion || !table) return 0;
  table->count = sizeof kEvents / sizeof kEvents[0];
  table->entries = kEvents;
  return 1;
}

SAMPLE_EXPORT void* ActivateHook(HMODULE, faxapi::ModuleLock*, faxapi::MetaDataOptions*,
                                 faxapi::PrinterHandle*, const WCHAR*, const WCHAR*,
                                 std::int32_t*) {
  return &context_tag;
}

SAMPLE_EXPORT void InActivateHook(void*) {}

SAMPLE_EXPORT int LastMessageBoxAnswer() { return last_answer; }
