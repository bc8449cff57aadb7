#include <unistd.h>
#include <windows.h>

#include <cstdlib>

DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

DWORD WINAPI GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }
