// The sample "uievent" hook plug-in (ui_event_plugin.h).
#include "ui_event_plugin.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "api/fax_ui_parameter.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/hook_plugin.h"
#include "capabilities/metadata.h"

namespace {

using faxapi::FaxUIParameterIF;
using faxapi::HookEventEntry;
using faxapi::HookEventTable;

struct Context {
  std::u16string key;
};

// The plug-in's own registry key of the hook name, created when missing; null on failure.
HKEY OpenKey(const std::u16string& key) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return handle;
}

DWORD ReadNumber(const std::u16string& key, const char16_t* name) {
  HKEY handle = OpenKey(key);
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (handle) {
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
      value = 0;
    }
    RegCloseKey(handle);
  }
  return value;
}

std::u16string ReadText(const std::u16string& key, const char16_t* name) {
  HKEY handle = OpenKey(key);
  std::u16string text;
  if (!handle) return text;
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= sizeof(char16_t)) {
    text.resize(size / sizeof(char16_t));
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS) {
      text.clear();
    }
    while (!text.empty() && text.back() == u'\0') text.pop_back();
  }
  RegCloseKey(handle);
  return text;
}

void WriteNumber(const std::u16string& key, const char16_t* name, DWORD value) {
  if (HKEY handle = OpenKey(key)) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
  }
}

void WriteText(const std::u16string& key, const char16_t* name, const char16_t* text) {
  const std::u16string value = text ? text : u"";
  if (HKEY handle = OpenKey(key)) {
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
  }
}

void Count(const std::u16string& key, const char16_t* name) {
  WriteNumber(key, name, ReadNumber(key, name) + 1);
}

void OnUiEvent(void* context, const WCHAR* text, FaxUIParameterIF* parameter,
               std::int32_t* status) {
  const std::u16string& key = static_cast<Context*>(context)->key;
  Count(key, u"Events");
  WriteText(key, u"Text", text);
  WriteNumber(key, u"Status", status ? static_cast<DWORD>(*status) : 0xFFFFFFFFu);
  faxapi::CapsDBIF* database =
      parameter && parameter->GetMetaData() ? parameter->GetMetaData()->GetCapsDB() : nullptr;
  const bool whole = database && parameter->GetTranslator() && !parameter->GetExtra1() &&
                     !parameter->GetExtra2() && !parameter->GetExtra3();
  WriteNumber(key, u"Parameter", whole ? 1 : 0);
  const std::u16string settings = ReadText(key, u"Settings");
  if (database && !settings.empty()) database->SetMultiItemCurrentValue(settings.c_str());
  if (!status) return;
  switch (ReadNumber(key, u"Answer")) {
    case 0:
      *status = 0;
      break;
    case 1:
      *status = faxapi::kHookStatusRefused;
      break;
    default:
      break;
  }
}

const HookEventEntry kEvents[] = {
    {faxapi::kHookEvent402, reinterpret_cast<void*>(&OnUiEvent)},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::int32_t GetEventHookFuncList(std::int32_t version,
                                                                         HookEventTable* table) {
  if (version != faxapi::kEventHookFuncListVersion || !table) return 0;
  table->count = sizeof kEvents / sizeof kEvents[0];
  table->entries = kEvents;
  return 1;
}

__attribute__((visibility("default"))) void* ActivateHook(
    HMODULE /*configuration_module*/, faxapi::ModuleLock* /*lock*/,
    faxapi::MetaDataOptions* /*options*/, faxapi::PrinterHandle* /*printer*/,
    const WCHAR* hook_name, const WCHAR* /*pdl*/, std::int32_t* /*reserved*/) {
  const std::u16string key =
      std::u16string(kUiEventPluginKey) + u"\\" + (hook_name ? hook_name : u"");
  Count(key, u"Activations");
  if (ReadNumber(key, u"ActivateFails") != 0) return nullptr;
  return new Context{key};
}

__attribute__((visibility("default"))) void InActivateHook(void* context) {
  if (!context) return;
  Context* own = static_cast<Context*>(context);
  Count(own->key, u"Deactivations");
  delete own;
}

}  // extern "C"
