#include "capabilities/message_box_redirection.h"

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/module_lock.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
using ImageDirectoryEntryToDataFunction = PVOID(WINAPI*)(PVOID base, BOOLEAN mapped_as_image,
                                                         USHORT directory, PULONG size);

struct ImportRecord {
  void** slot;
  void* original;
};
// Function key (name, or an ordinal's decimal text) → its slot.
using FunctionMap = std::map<WString, ImportRecord>;
// Upper-cased DLL name → its functions.
using DllMap = std::map<WString, FunctionMap>;

struct ImportEntry {
  std::int32_t count = 0;
  DllMap dlls;
  std::set<void**> patched;  // the slots that this key overwrote
};

// A slot that holds a replacement: what it held before, and how many keys overwrote it.
struct PatchedSlot {
  void* original;
  void* replacement;
  int keys;
};

// The process-wide state, made at start-up. The module lock serialises the building and release
// of keys; the mutex guards the maps themselves, which message boxes on any thread reach, and is
// never held across a call that can send a window message.
struct RedirectionState {
  const MessageBoxFunction system_message_box = &MessageBoxW;
  std::mutex mutex;
  std::map<DWORD, HHOOK> thread_hooks;
  std::map<HWND, WNDPROC> subclassed_windows;
  std::map<WString, ImportEntry> import_map;
  std::map<void**, PatchedSlot> patched_slots;
};

RedirectionState state;

using Guard = std::lock_guard<std::mutex>;

// Upper case for units below 256, as the C runtime's upper-casing: the ASCII letters.
WString UpperDllName(WStringView name) { return ToUpperAscii(name); }

WString Decimal(unsigned value) {
  const std::string text = std::to_string(value);
  return WString(text.begin(), text.end());
}

void RemoveThreadHook(DWORD thread) {
  HHOOK hook = nullptr;
  {
    Guard guard(state.mutex);
    const auto found = state.thread_hooks.find(thread);
    if (found == state.thread_hooks.end()) return;
    hook = found->second;
    state.thread_hooks.erase(found);
  }
  UnhookWindowsHookEx(hook);
}

HHOOK ThreadHook(DWORD thread) {
  Guard guard(state.mutex);
  const auto found = state.thread_hooks.find(thread);
  return found == state.thread_hooks.end() ? nullptr : found->second;
}

WNDPROC PreviousProcedure(HWND window) {
  Guard guard(state.mutex);
  const auto found = state.subclassed_windows.find(window);
  return found == state.subclassed_windows.end() ? nullptr : found->second;
}

LRESULT CALLBACK SubclassProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = PreviousProcedure(window);
  const LRESULT result = previous ? CallWindowProcW(previous, window, message, wparam, lparam) : 0;
  if (message == WM_INITDIALOG) {
    message_box_redirection::CentreOverParent(window);
    if (previous) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    Guard guard(state.mutex);
    state.subclassed_windows.erase(window);
  }
  return result;
}

// The first window made on the thread after the hook was installed: the message box.
void Subclass(HWND window) {
  const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  if (!current) return;  // no procedure to pass the messages on to
  {
    Guard guard(state.mutex);
    state.subclassed_windows.emplace(window, current);
  }
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProcedure));
}

LRESULT CALLBACK HookProcedure(int code, WPARAM wparam, LPARAM lparam) {
  const DWORD thread = GetCurrentThreadId();
  const auto* record = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
  if (code >= 0 && record && record->message == WM_NCCREATE) {
    RemoveThreadHook(thread);
    Subclass(record->hwnd);
  }
  const HHOOK hook = ThreadHook(thread);
  return hook ? CallNextHookEx(hook, code, wparam, lparam) : 0;
}

// The module's import directory; throws when there is none.
const IMAGE_IMPORT_DESCRIPTOR* ImportDirectory(HMODULE base) {
  void* directory = nullptr;
  try {
    // The system's own copy: never one that lies beside the program.
    const HMODULE imagehlp =
        LoadLibraryExW(WT("imagehlp.dll"), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!imagehlp) throw std::runtime_error("Failed : imagehlp.dll is not found");
    const auto directory_entry = reinterpret_cast<ImageDirectoryEntryToDataFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(imagehlp, "ImageDirectoryEntryToData")));
    if (!directory_entry) {
      FreeLibrary(imagehlp);
      throw std::runtime_error("Failed : ImageDirectoryEntryToData is not loaded");
    }
    ULONG size = 0;
    directory = directory_entry(base, TRUE, IMAGE_DIRECTORY_ENTRY_IMPORT, &size);
    FreeLibrary(imagehlp);
  } catch (const std::runtime_error&) {
    directory = nullptr;
  }
  if (!directory) throw std::runtime_error("Failed : ImageDirectoryEntryToData()");
  return static_cast<const IMAGE_IMPORT_DESCRIPTOR*>(directory);
}

// What the slot held before any key overwrote it. Takes the mutex.
void* OriginalPointer(void** slot) {
  Guard guard(state.mutex);
  const auto found = state.patched_slots.find(slot);
  return found == state.patched_slots.end() ? *slot : found->second.original;
}

DllMap ReadImports(HMODULE base) {
  const IMAGE_IMPORT_DESCRIPTOR* descriptor = ImportDirectory(base);
  auto* const image = reinterpret_cast<BYTE*>(base);
  DllMap dlls;
  for (; descriptor->OriginalFirstThunk != 0; ++descriptor) {
    const WString dll_name =
        UpperDllName(AnsiToWide(reinterpret_cast<const char*>(image + descriptor->Name)));
    FunctionMap functions;
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA64*>(image + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA64*>(image + descriptor->FirstThunk);
    for (; slots->u1.Function != 0 && names->u1.AddressOfData != 0; ++slots, ++names) {
      const ULONGLONG entry = names->u1.Ordinal;
      const WString function =
          (entry & IMAGE_ORDINAL_FLAG64)
              ? Decimal(static_cast<unsigned>(entry & 0xFFFFu))
              : AnsiToWide(reinterpret_cast<const char*>(image + entry + sizeof(WORD)));
      auto** const slot = reinterpret_cast<void**>(&slots->u1.Function);
      functions.emplace(function, ImportRecord{slot, OriginalPointer(slot)});
    }
    dlls.emplace(dll_name, std::move(functions));
  }
  return dlls;
}

// The key's entry, or null. Called under the mutex.
ImportEntry* FindEntry(const WString& key) {
  const auto found = state.import_map.find(key);
  return found == state.import_map.end() ? nullptr : &found->second;
}

// The entry's record of the function (exact name) imported from the DLL (any case), or null.
const ImportRecord* FindRecord(const ImportEntry& entry, WStringView dll_name,
                               WStringView function_name) {
  const auto dll = entry.dlls.find(UpperDllName(dll_name));
  if (dll == entry.dlls.end()) return nullptr;
  const auto function = dll->second.find(WString(function_name));
  return function == dll->second.end() ? nullptr : &function->second;
}

// Writes value into the slot, making it writable meanwhile. Called under the mutex.
bool WriteSlot(void** slot, void* value) {
  DWORD previous = 0;
  if (!VirtualProtect(slot, sizeof value, PAGE_READWRITE, &previous)) return false;
  SIZE_T written = 0;
  const bool wrote =
      WriteProcessMemory(GetCurrentProcess(), slot, &value, sizeof value, &written) != FALSE &&
      written == sizeof value;
  DWORD ignored = 0;
  VirtualProtect(slot, sizeof value, previous, &ignored);
  return wrote;
}

// The key's slots that no other key holds overwritten get their original pointers back, unless
// something else has overwritten them since. Called under the mutex.
void RestoreSlots(const ImportEntry& entry) {
  for (void** slot : entry.patched) {
    const auto found = state.patched_slots.find(slot);
    if (found == state.patched_slots.end() || --found->second.keys > 0) continue;
    if (*slot == found->second.replacement) WriteSlot(slot, found->second.original);
    state.patched_slots.erase(found);
  }
}

}  // namespace

int WINAPI MessageBoxCentering(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const auto instance =
      owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE)) : nullptr;
  const DWORD thread = GetCurrentThreadId();
  try {
    Guard guard(state.mutex);
    // A hook still waiting for its window is not doubled.
    if (state.thread_hooks.find(thread) == state.thread_hooks.end()) {
      if (const HHOOK hook =
              SetWindowsHookExW(WH_CALLWNDPROCRET, &HookProcedure, instance, thread)) {
        try {
          state.thread_hooks.emplace(thread, hook);
        } catch (...) {
          UnhookWindowsHookEx(hook);
        }
      }
    }
  } catch (...) {
  }
  const int result = state.system_message_box(owner, text, caption, type);
  // A box that made no window leaves no hook behind to catch the thread's next window.
  const DWORD error = GetLastError();
  RemoveThreadHook(thread);
  SetLastError(error);
  return result;
}

bool BuildImportMap(const WString& key, HMODULE base, ModuleLock* lock) {
  try {
    ModuleLockHold hold(lock);
    {
      Guard guard(state.mutex);
      const auto found = state.import_map.find(key);
      if (found != state.import_map.end()) {
        ++found->second.count;
        return true;
      }
    }
    ImportEntry entry;
    entry.count = 1;
    entry.dlls = ReadImports(base);
    Guard guard(state.mutex);
    state.import_map.emplace(key, std::move(entry));
    return true;
  } catch (...) {
    return false;
  }
}

bool PatchImport(const WString& key, WStringView dll_name, WStringView function_name,
                 void* replacement) {
  try {
    Guard guard(state.mutex);
    ImportEntry* const entry = FindEntry(key);
    const ImportRecord* const record =
        entry ? FindRecord(*entry, dll_name, function_name) : nullptr;
    if (!record) return false;
    void** const slot = record->slot;
    if (!WriteSlot(slot, replacement)) return false;
    const auto patched =
        state.patched_slots.try_emplace(slot, PatchedSlot{record->original, replacement, 0}).first;
    patched->second.replacement = replacement;
    if (entry->patched.insert(slot).second) ++patched->second.keys;
    return true;
  } catch (...) {
    return false;
  }
}

void ReleaseImportMap(const WString& key, ModuleLock* lock) {
  try {
    ModuleLockHold hold(lock);
    Guard guard(state.mutex);
    const auto found = state.import_map.find(key);
    if (found == state.import_map.end() || --found->second.count > 0) return;
    RestoreSlots(found->second);
    state.import_map.erase(found);
  } catch (...) {
  }
}

namespace message_box_redirection {

void* SystemMessageBox() { return reinterpret_cast<void*>(state.system_message_box); }

std::optional<std::int32_t> ImportMapCount(const WString& key) {
  Guard guard(state.mutex);
  const ImportEntry* const entry = FindEntry(key);
  if (!entry) return std::nullopt;
  return entry->count;
}

std::optional<ImportSlot> FindImport(const WString& key, WStringView dll_name,
                                     WStringView function_name) {
  Guard guard(state.mutex);
  const ImportEntry* const entry = FindEntry(key);
  const ImportRecord* const record = entry ? FindRecord(*entry, dll_name, function_name) : nullptr;
  if (!record) return std::nullopt;
  return ImportSlot{record->slot, record->original};
}

bool ThreadHookPending(DWORD thread_id) { return ThreadHook(thread_id) != nullptr; }

std::size_t SubclassedWindowCount() {
  Guard guard(state.mutex);
  return state.subclassed_windows.size();
}

bool WindowSubclassed(HWND window) { return PreviousProcedure(window) != nullptr; }

void CentreOverParent(HWND window) {
  const HWND parent = GetParent(window);
  if (!parent) return;
  RECT box{};
  RECT over{};
  if (!GetWindowRect(window, &box) || !GetWindowRect(parent, &over)) return;
  // Halved toward zero, as 32-bit signed division does.
  const auto centre = [](LONG low, LONG high, LONG parent_low, LONG parent_high) {
    return static_cast<int>((static_cast<std::int64_t>(low) - high + parent_low + parent_high) / 2);
  };
  SetWindowPos(window, nullptr, centre(box.left, box.right, over.left, over.right),
               centre(box.top, box.bottom, over.top, over.bottom), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace message_box_redirection

}  // namespace faxapi
