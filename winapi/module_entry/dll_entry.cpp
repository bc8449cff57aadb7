// The loader's side of a module's entry point. ELF calls no DllMain, so a module that has one
// links this object: its constructor calls DllMain with process attach, and an exit handler
// registered right after that calls it with process detach. Being registered after everything
// the attach made, detach runs before their destructors, as on Windows. Thread attach and detach
// are not reported.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

struct ProcessDetach {
  HMODULE module;
  ~ProcessDetach() { DllMain(module, DLL_PROCESS_DETACH, nullptr); }
};

__attribute__((constructor)) void AttachProcess() {
  const HMODULE module = ThisModule();
  if (!DllMain(module, DLL_PROCESS_ATTACH, nullptr)) {
    // Windows would refuse the load; the module stays loaded here, detached at once.
    DllMain(module, DLL_PROCESS_DETACH, nullptr);
    return;
  }
  static ProcessDetach detach{module};
}

}  // namespace
