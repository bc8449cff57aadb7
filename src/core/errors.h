// Exceptions of the platform layer: allocation failures, processor faults and the check of the
// locked file operations.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "core/platform.h"

namespace faxapi {

// A failed allocation; what() is the fixed text given, such as "Bad Allocation : DllFile.".
class allocation_error : public std::exception {
 public:
  explicit allocation_error(const char* text) noexcept : text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;  // a literal
};

[[noreturn]] void ThrowBadAllocation(const char* text);

// new (std::nothrow) T(arguments...), throwing allocation_error(text) for a null result.
template <typename T, typename... Arguments>
T* NewOrThrow(const char* text, Arguments&&... arguments) {
  T* object = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
  if (!object) ThrowBadAllocation(text);
  return object;
}

// A processor fault turned into an exception, with the address of the faulting instruction.
class structured_exception : public std::exception {
 public:
  structured_exception(const void* address, const char* message) noexcept;
  const char* what() const noexcept override { return message_; }
  const void* address() const noexcept { return address_; }

 private:
  const void* address_;
  char message_[48];
};

class access_violation : public structured_exception {
 public:
  explicit access_violation(const void* address) noexcept
      : structured_exception(address, "access violation") {}
  const char* what() const noexcept override { return "access violation"; }
};

class divide_by_zero : public structured_exception {
 public:
  explicit divide_by_zero(const void* address) noexcept
      : structured_exception(address, "divide by zero") {}
  const char* what() const noexcept override { return "divide by zero"; }
};

// Throws access_violation, divide_by_zero or structured_exception ("unspecified Structured
// Exception0x" with the code in lower-case hexadecimal and a line feed) for the fault.
[[noreturn]] void SeTranslator(unsigned int code, EXCEPTION_POINTERS* pointers);

// Installs SeTranslator for the calling thread only; once, at process attach.
void InstallSeTranslator();

// Takes back what InstallSeTranslator added process-wide (the Windows build's vectored handler),
// before the library is unloaded.
void RemoveSeTranslator();

// The failure of a step of the locked file operations; caught by them.
class inspect_error : public std::exception {};

// Throws inspect_error when not ok.
void Inspect(bool ok);

}  // namespace faxapi
