// The sample driver's configuration module. The fax library loads it only to learn where the
// driver's files lie; the ini file beside it (tolvfxcl.ini) names them.
#include "module_export.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

// The driver version the module belongs to; it lets a test see that the module was really loaded.
SAMPLE_EXPORT int TolvaDriverVersion() { return 3; }

#ifdef _WIN32
// The entry points the spooler calls in a driver's configuration module (device capabilities, the
// document's settings), answered by Wine's PostScript driver, which renders the sample driver's
// jobs and is installed beside this module.
namespace {

HMODULE PostScriptDriver() {
  HMODULE self = nullptr;
  wchar_t path[MAX_PATH] = {};
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&PostScriptDriver), &self)) {
    return nullptr;
  }
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  std::wstring driver(path, length);
  driver.resize(driver.find_last_of(L'\\') + 1);
  return LoadLibraryExW((driver + L"wineps.drv").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename Function>
Function PostScriptEntry(const char* name) {
  static const HMODULE module = PostScriptDriver();
  return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                : nullptr;
}

}  // namespace

SAMPLE_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, WCHAR* device, WORD capability,
                                                 void* output, DEVMODEW* mode) {
  using Function = DWORD(WINAPI*)(HANDLE, WCHAR*, WORD, void*, DEVMODEW*);
  static const auto entry = PostScriptEntry<Function>("DrvDeviceCapabilities");
  return entry ? entry(printer, device, capability, output, mode) : GDI_ERROR;
}

SAMPLE_EXPORT LONG WINAPI DrvDocumentPropertySheets(void* sheets, LPARAM parameter) {
  using Function = LONG(WINAPI*)(void*, LPARAM);
  static const auto entry = PostScriptEntry<Function>("DrvDocumentPropertySheets");
  return entry ? entry(sheets, parameter) : -1;
}
#endif
