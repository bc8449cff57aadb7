// What the library's entry point sets up at process attach, for the exports.
#pragma once

#include "core/module_lock.h"
#include "core/platform.h"

namespace faxapi {

// The library's own module; null before process attach.
HMODULE LibraryModule() noexcept;
// The process-wide lock; null before process attach.
ModuleLock* LibraryModuleLock() noexcept;

}  // namespace faxapi

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
