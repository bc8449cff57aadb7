// Message boxes of a plug-in centred over their parent window: the plug-in's import slot of
// "user32.dll"'s MessageBoxW is overwritten with MessageBoxCentering, which hooks the thread's
// next window, subclasses it and moves it when its dialog initialises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/platform.h"

namespace faxapi {

struct ModuleLock;

// The module key of a plug-in is this prefix followed by its hook name.
inline constexpr WCHAR kPluginRedirectionKeyPrefix[] = WT("msgbox_hook_plugin_");

// The replacement, with MessageBoxW's signature: shows the box through the system's MessageBoxW
// and centres it over its parent window.
int WINAPI MessageBoxCentering(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Records the import slots of the module whose image starts at base under the key, holding the
// lock; a key already recorded only has its count raised. False when the module has no import
// directory (as every module of the Linux stand-in) or anything fails.
bool BuildImportMap(const WString& key, HMODULE base, ModuleLock* lock);

// Writes replacement into the key's slot of the function (by its exact name, or an ordinal's
// decimal text) imported from the DLL (any case). False when any of them is not recorded or the
// slot cannot be written.
bool PatchImport(const WString& key, WStringView dll_name, WStringView function_name,
                 void* replacement);

// Lowers the key's count, holding the lock; at zero the key is removed and each slot that it
// patched gets its original pointer back.
void ReleaseImportMap(const WString& key, ModuleLock* lock);

// What the tests can see of the process-wide state.
namespace message_box_redirection {

// The system's MessageBoxW, as this library imports it.
void* SystemMessageBox();
// The key's count; none when the key is not recorded.
std::optional<std::int32_t> ImportMapCount(const WString& key);
struct ImportSlot {
  void** slot;
  void* original;  // the pointer the slot held before any redirection
};
std::optional<ImportSlot> FindImport(const WString& key, WStringView dll_name,
                                     WStringView function_name);
// Whether the thread has a hook waiting for its next window.
bool ThreadHookPending(DWORD thread_id);
// The windows subclassed and waiting for their dialog to initialise.
std::size_t SubclassedWindowCount();
bool WindowSubclassed(HWND window);
// Moves the window over its parent as a redirected box is moved; without a parent nothing moves.
void CentreOverParent(HWND window);

}  // namespace message_box_redirection

}  // namespace faxapi
