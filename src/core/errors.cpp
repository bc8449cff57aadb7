#include "core/errors.h"

#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <mutex>
#endif

namespace faxapi {

void ThrowBadAllocation(const char* text) { throw allocation_error(text); }

structured_exception::structured_exception(const void* address, const char* message) noexcept
    : address_(address) {
  std::snprintf(message_, sizeof message_, "%s", message);
}

void SeTranslator(unsigned int code, EXCEPTION_POINTERS* pointers) {
  const void* address =
      pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionAddress : nullptr;
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      throw access_violation(address);
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      throw divide_by_zero(address);
    default: {
      char message[48];
      std::snprintf(message, sizeof message, "unspecified Structured Exception0x%x\n", code);
      throw structured_exception(address, message);
    }
  }
}

#ifdef _WIN32
// mingw-w64's runtime never calls a _set_se_translator translator for frames built by GCC, so
// the translator runs from a vectored handler: the first to see a fault, on the faulting
// thread's stack. It throws from there; the unwinder reaches the faulting frame through the
// system's exception dispatcher.
namespace {

using Translator = void (*)(unsigned int, EXCEPTION_POINTERS*);

thread_local Translator thread_translator = nullptr;
std::mutex handler_mutex;
PVOID handler = nullptr;

// System faults only: warning and informational codes (debugger output), customer codes (C++
// exceptions of any compiler) and stack overflow, which leaves no stack to throw on, pass by.
bool IsTranslatedFault(DWORD code) {
  return (code & 0xE0000000u) == 0xC0000000u && code != EXCEPTION_STACK_OVERFLOW;
}

LONG CALLBACK TranslateFault(EXCEPTION_POINTERS* pointers) {
  const Translator translator = thread_translator;
  if (!translator || !pointers || !pointers->ExceptionRecord ||
      !IsTranslatedFault(pointers->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  translator(pointers->ExceptionRecord->ExceptionCode, pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallSeTranslator() {
  thread_translator = &SeTranslator;
  const std::lock_guard<std::mutex> guard(handler_mutex);
  if (!handler) handler = AddVectoredExceptionHandler(1, &TranslateFault);
}

void RemoveSeTranslator() {
  const std::lock_guard<std::mutex> guard(handler_mutex);
  if (handler) RemoveVectoredExceptionHandler(handler);
  handler = nullptr;
}
#else
void InstallSeTranslator() { _set_se_translator(&SeTranslator); }

void RemoveSeTranslator() {}
#endif

void Inspect(bool ok) {
  if (!ok) throw inspect_error();
}

}  // namespace faxapi
