#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>
#include <thread>

#include "support/child_processes.h"
#include "support/sanitizers.h"

namespace {

using faxapi::testing::StartChild;
using faxapi::testing::WaitChild;

#define FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))
FAULTING void WriteTo(int* address) { *address = 1; }
FAULTING int ReadFrom(int* address) { return *address; }
void (*volatile write_to)(int*) = &WriteTo;
int (*volatile read_from)(int*) = &ReadFrom;
volatile int sink;

void ThrowRecord(unsigned int, EXCEPTION_POINTERS* pointers) { throw *pointers->ExceptionRecord; }

TEST(StructuredExceptions, TranslatorsArePerThread) {
  EXPECT_EQ(WaitChild(StartChild([] {
              if (_set_se_translator(&ThrowRecord) != nullptr) return 1;
              _se_translator_function other = &ThrowRecord;
              std::thread([&other] { other = _set_se_translator(nullptr); }).join();
              if (other != nullptr) return 2;
              return _set_se_translator(nullptr) == &ThrowRecord ? 0 : 3;
            })),
            0);
}

TEST(StructuredExceptions, AccessViolationsCarryTheDataAddress) {
  EXPECT_EQ(WaitChild(StartChild([] {
              _set_se_translator(&ThrowRecord);
              int failures = 0;
              try {
                write_to(reinterpret_cast<int*>(24));
                failures |= 1;
              } catch (const EXCEPTION_RECORD& record) {
                if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION) failures |= 2;
                if (record.NumberParameters != 2) failures |= 4;
                if (record.ExceptionInformation[0] != 1) failures |= 8;  // a write
                if (record.ExceptionInformation[1] != 24) failures |= 16;
              }
              try {
                sink = read_from(reinterpret_cast<int*>(32));
                failures |= 32;
              } catch (const EXCEPTION_RECORD& record) {
                if (record.ExceptionInformation[0] != 0) failures |= 64;  // a read
                if (record.ExceptionInformation[1] != 32) failures |= 128;
              }
              return failures;
            })),
            0);
}

TEST(StructuredExceptions, SentSignalsAreNotTranslated) {
  const int code = WaitChild(StartChild([] {
    _set_se_translator(&ThrowRecord);
    try {
      raise(SIGSEGV);
    } catch (...) {
      return 42;
    }
    return 43;
  }));
#if defined(FAXAPI_ADDRESS_SANITIZER)
  EXPECT_TRUE(code != 42 && code != 43 && code != 0) << code;  // the sanitizer reports it
#else
  EXPECT_EQ(code, 128 + SIGSEGV);
#endif
}

}  // namespace
