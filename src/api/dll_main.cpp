#include "api/dll_main.h"

#include "core/errors.h"

namespace faxapi {
namespace {
HMODULE library_module = nullptr;
ModuleLock* module_lock = nullptr;
}  // namespace

HMODULE LibraryModule() noexcept { return library_module; }
ModuleLock* LibraryModuleLock() noexcept { return module_lock; }

}  // namespace faxapi

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  using faxapi::ModuleLock;
  try {
    static ModuleLock lock;  // built on the first call, whatever the reason
    switch (reason) {
      case DLL_PROCESS_DETACH:
        faxapi::RemoveSeTranslator();
        if (lock.initialised) {
          DeleteCriticalSection(&lock.critical_section);
          lock.initialised = false;
        }
        return TRUE;
      case DLL_PROCESS_ATTACH:
        faxapi::InstallSeTranslator();  // for the loading thread only
        faxapi::library_module = module;
        if (!lock.initialised) {
          InitializeCriticalSection(&lock.critical_section);
          lock.initialised = true;
        }
        faxapi::module_lock = &lock;
        return TRUE;
      default:
        return TRUE;
    }
  } catch (...) {
    return FALSE;
  }
}
