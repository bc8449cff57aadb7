#include "core/errors.h"

#include <cstdio>
#include <cstring>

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

void InstallSeTranslator() { _set_se_translator(&SeTranslator); }

void Inspect(bool ok) {
  if (!ok) throw inspect_error();
}

}  // namespace faxapi
