// The sample "uievent" hook plug-in (ui_event_plugin.h).
#include "ui_event_plugin.h"

#include <cstdint>
#include <string>

#include "api/fax_ui_parameter.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/hook_plugin.h"
#include "capabilities/metadata.h"
#include "core/platform.h"
#include "module_export.h"

namespace {

using faxapi::FaxUIParameterIF;
using faxapi::HookEventEntry;
using faxapi::HookEventTable;

// One activation's state. ActivateHook allocates it and hands it out as an untyped pointer;
// OnUiEvent and InActivateHook cast that pointer back, so they must be given nothing else.
struct Context {
  faxapi::WString key;
};

// The plug-in's own registry key of the hook name, created when missing; null on failure.
HKEY OpenKey(const faxapi::WString& key) {
  HKEY handle = nullptr;
  // RegCreateKeyExW opens the key when it already exists, so even the Read functions leave the key
  // behind on a first run.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return handle;
}

// A missing value, a value of another type and a failed open all read as 0, the same as a stored
// 0.
DWORD ReadNumber(const faxapi::WString& key, const WCHAR* name) {
  HKEY handle = OpenKey(key);
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (handle) {
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
      // The query may already have filled value with bytes of another type: a REG_SZ "1" is four
      // bytes with its terminator and fits, so the number is reset.
      value = 0;
    }
    RegCloseKey(handle);
  }
  return value;
}

// Asks for type and size first, then reads into a string of that size; anything but REG_SZ gives
// empty text.
faxapi::WString ReadText(const faxapi::WString& key, const WCHAR* name) {
  HKEY handle = OpenKey(key);
  faxapi::WString text;
  if (!handle) return text;
  DWORD size = 0;
  DWORD type = 0;
  if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size >= sizeof(WCHAR)) {
    // The size is in bytes and may count the terminator: "ab" stored with its NUL is 6 bytes, so 3
    // units, and the loop below cuts it to 2.
    text.resize(size / sizeof(WCHAR));
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS) {
      text.clear();
    }
    while (!text.empty() && text.back() == WT('\0')) text.pop_back();
  }
  RegCloseKey(handle);
  return text;
}

void WriteNumber(const faxapi::WString& key, const WCHAR* name, DWORD value) {
  if (HKEY handle = OpenKey(key)) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(handle);
  }
}

void WriteText(const faxapi::WString& key, const WCHAR* name, const WCHAR* text) {
  const faxapi::WString value = text ? text : WT("");
  if (HKEY handle = OpenKey(key)) {
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(handle);
  }
}

// A missing value reads as 0, so the first call stores 1.
void Count(const faxapi::WString& key, const WCHAR* name) {
  WriteNumber(key, name, ReadNumber(key, name) + 1);
}

// Records what it was given before it changes anything, so "Status" holds the value from before
// the answer. The settings are applied whatever the answer is.
void OnUiEvent(void* context, const WCHAR* text, FaxUIParameterIF* parameter,
               std::int32_t* status) {
  const faxapi::WString& key = static_cast<Context*>(context)->key;
  Count(key, WT("Events"));
  WriteText(key, WT("Text"), text);
  WriteNumber(key, WT("Status"), status ? static_cast<DWORD>(*status) : 0xFFFFFFFFu);
  faxapi::CapsDBIF* database =
      parameter && parameter->GetMetaData() ? parameter->GetMetaData()->GetCapsDB() : nullptr;
  // A non-null database implies a non-null parameter, which is why the getters can be called
  // without another check.
  const bool whole = database && parameter->GetTranslator() && !parameter->GetExtra1() &&
                     !parameter->GetExtra2() && !parameter->GetExtra3();
  WriteNumber(key, WT("Parameter"), whole ? 1 : 0);
  const faxapi::WString settings = ReadText(key, WT("Settings"));
  if (database && !settings.empty()) database->SetMultiItemCurrentValue(settings.c_str());
  if (!status) return;
  // A missing "Answer" reads as 0 and confirms; any number above 1 keeps the status.
  switch (ReadNumber(key, WT("Answer"))) {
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

// The table handed out by GetEventHookFuncList points here, so the array needs static storage. The
// cast drops the signature, so the compiler cannot check OnUiEvent against its caller.
const HookEventEntry kEvents[] = {
    {faxapi::kHookEvent402, reinterpret_cast<void*>(&OnUiEvent)},
};

}  // namespace

extern "C" {

SAMPLE_EXPORT_SYMBOL std::int32_t GetEventHookFuncList(std::int32_t version,
                                                      HookEventTable* table) {
  if (version != faxapi::kEventHookFuncListVersion || !table) return 0;
  table->count = sizeof kEvents / sizeof kEvents[0];
  table->entries = kEvents;
  return 1;
}

SAMPLE_EXPORT_SYMBOL void* ActivateHook(
    HMODULE /*configuration_module*/, faxapi::ModuleLock* /*lock*/,
    faxapi::MetaDataOptions* /*options*/, faxapi::PrinterHandle* /*printer*/,
    const WCHAR* hook_name, const WCHAR* /*pdl*/, std::int32_t* /*reserved*/) {
  const faxapi::WString key =
      faxapi::WString(kUiEventPluginKey) + WT("\\") + (hook_name ? hook_name : WT(""));
  Count(key, WT("Activations"));
  // The activation is counted before this test, so a refused one still raises "Activations" but
  // gets no matching "Deactivations".
  if (ReadNumber(key, WT("ActivateFails")) != 0) return nullptr;
  return new Context{key};
}

SAMPLE_EXPORT_SYMBOL void InActivateHook(void* context) {
  if (!context) return;
  Context* own = static_cast<Context*>(context);
  // The key lives in the context, so the count has to come before the delete.
  Count(own->key, WT("Deactivations"));
  delete own;
}

}  // extern "C"
