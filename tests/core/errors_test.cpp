#include "core/errors.h"

#include <fenv.h>
#include <signal.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "core/fax_api_error.h"
#include "support/child_processes.h"
#include "support/sanitizers.h"

namespace faxapi {
namespace {

using faxapi::testing::StartChild;
using faxapi::testing::WaitChild;

TEST(FaxAPIErrorNames, CodesAnswerTheirNames) {
  EXPECT_STREQ(FaxAPIError(0).what(), "Set_E");
  EXPECT_STREQ(FaxAPIError(16).what(), "ZPKCompress_E");
  EXPECT_STREQ(FaxAPIError(18).what(), "GetFaxUIItem_E");
  EXPECT_STREQ(FaxAPIError(19).what(), "UnknownError_E");
  EXPECT_STREQ(FaxAPIError(-1).what(), "UnknownError_E");
  const FaxAPIError original(11);
  const FaxAPIError copy(original);
  EXPECT_EQ(copy.code(), 11);
  EXPECT_STREQ(copy.what(), "BadAlloc_E");
}

TEST(Inspect, ThrowsOnlyWhenNotOk) {
  EXPECT_NO_THROW(Inspect(true));
  EXPECT_THROW(Inspect(false), std::exception);
  EXPECT_THROW(Inspect(false), inspect_error);
}

TEST(AllocationFailure, IsAStandardExceptionWithItsText) {
  try {
    ThrowBadAllocation("Bad Allocation : DllFile.");
  } catch (const std::bad_alloc&) {
    FAIL() << "not the standard allocation failure";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Bad Allocation : DllFile.");
  }
  std::unique_ptr<std::string> made(NewOrThrow<std::string>("Bad Allocation : x.", 3, 'a'));
  EXPECT_EQ(*made, "aaa");
}

TEST(SeTranslatorCodes, EachCodeGivesItsException) {
  int here = 0;
  EXCEPTION_RECORD record{};
  record.ExceptionAddress = &here;
  EXCEPTION_POINTERS pointers{&record, nullptr};
  struct Case {
    unsigned code;
    const char* what;
  };
  for (const Case& c : {Case{0xC0000005, "access violation"}, Case{0xC000008E, "divide by zero"},
                        Case{0xC0000094, "divide by zero"},
                        Case{0xC000001D, "unspecified Structured Exception0xc000001d\n"},
                        Case{0x80000003, "unspecified Structured Exception0x80000003\n"},
                        Case{0x1, "unspecified Structured Exception0x1\n"}}) {
    record.ExceptionCode = c.code;
    try {
      SeTranslator(c.code, &pointers);
    } catch (const structured_exception& error) {
      EXPECT_STREQ(error.what(), c.what);
      EXPECT_EQ(error.address(), &here);
      const bool specific = dynamic_cast<const access_violation*>(&error) ||
                            dynamic_cast<const divide_by_zero*>(&error);
      EXPECT_EQ(specific, c.code == 0xC0000005 || c.code == 0xC000008E || c.code == 0xC0000094);
    }
  }
}

// The stand-in's translator over signals; the Windows build proves its own at two optimisation
// levels (tests/windows).
#ifndef _WIN32
// The faults: without sanitizer checks, so that the processor itself faults, and called through
// volatile pointers, so that the compiler neither knows nor drops them.
#define FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))

FAULTING int DivideIntegersBy(int divisor) { return 100 / divisor; }
FAULTING double DivideDoublesBy(double divisor) { return 1.0 / divisor; }
FAULTING int ReadFrom(int* address) { return *address; }
FAULTING void WriteTo(int* address) { *address = 1; }
FAULTING void TrapHere() { __builtin_trap(); }

int (*volatile divide_integers_by)(int) = &DivideIntegersBy;
double (*volatile divide_doubles_by)(double) = &DivideDoublesBy;
int (*volatile read_from)(int*) = &ReadFrom;
void (*volatile write_to)(int*) = &WriteTo;
void (*volatile trap_here)() = &TrapHere;
volatile double sink;

void DivideIntegers(int divisor) { sink = divide_integers_by(divisor); }
void DivideDoubles(double divisor) { sink = divide_doubles_by(divisor); }
void ReadAt(int* address) { sink = read_from(address); }
void WriteAt(int* address) { write_to(address); }
void IllegalInstruction() { trap_here(); }

// Runs body in a child process that has installed the translator; the child's exit code.
int InChild(const std::function<int()>& body) {
  return WaitChild(StartChild([&body] {
    InstallSeTranslator();
    return body();
  }));
}

TEST(SeTranslatorFaults, IntegerDivisionByZeroBecomesDivideByZero) {
  EXPECT_EQ(InChild([] {
              try {
                DivideIntegers(0);
              } catch (const divide_by_zero& error) {
                return std::string(error.what()) == "divide by zero" && error.address() ? 0 : 1;
              }
              return 2;
            }),
            0);
  // Caught as its base class it still answers its own text.
  EXPECT_EQ(InChild([] {
              try {
                DivideIntegers(0);
              } catch (const structured_exception& error) {
                return std::string(error.what()) == "divide by zero" ? 0 : 1;
              }
              return 2;
            }),
            0);
}

TEST(SeTranslatorFaults, FloatDivisionByZeroBecomesDivideByZero) {
  EXPECT_EQ(InChild([] {
              feenableexcept(FE_DIVBYZERO);
              try {
                DivideDoubles(0.0);
              } catch (const divide_by_zero&) {
                return 0;
              }
              return 2;
            }),
            0);
}

TEST(SeTranslatorFaults, AccessViolationRecordsTheFaultingInstruction) {
  EXPECT_EQ(InChild([] {
              try {
                ReadAt(nullptr);
              } catch (const access_violation& error) {
                const auto* start = reinterpret_cast<const char*>(&ReadFrom);
                const auto* address = static_cast<const char*>(error.address());
                return address >= start && address < start + 256 ? 0 : 1;
              }
              return 2;
            }),
            0);
}

TEST(SeTranslatorFaults, AccessViolationsEveryTime) {
  EXPECT_EQ(InChild([] {
              int caught = 0;
              for (int i = 0; i < 3; ++i) {
                try {
                  i % 2 ? WriteAt(nullptr) : ReadAt(nullptr);
                } catch (const access_violation& error) {
                  if (std::strcmp(error.what(), "access violation") == 0) ++caught;
                }
              }
              return caught == 3 ? 0 : 1;
            }),
            0);
}

TEST(SeTranslatorFaults, CleanupsRunAndCatchAllHandlersCatch) {
  EXPECT_EQ(InChild([] {
              bool cleaned = false;
              try {
                struct Cleanup {
                  bool& flag;
                  ~Cleanup() { flag = true; }
                } cleanup{cleaned};
                ReadAt(reinterpret_cast<int*>(16));
              } catch (...) {
                return cleaned ? 0 : 1;
              }
              return 2;
            }),
            0);
}

TEST(SeTranslatorFaults, IllegalInstructionIsUnspecified) {
  EXPECT_EQ(InChild([] {
              try {
                IllegalInstruction();
              } catch (const access_violation&) {
                return 3;
              } catch (const structured_exception& error) {
                return std::string(error.what()) == "unspecified Structured Exception0xc000001d\n"
                           ? 0
                           : 1;
              }
              return 2;
            }),
            0);
}

TEST(SeTranslatorFaults, OtherThreadsKeepTheDefaultBehaviour) {
  const int code = InChild([] {
    std::thread other([] {
      try {
        ReadAt(nullptr);
      } catch (...) {
        std::_Exit(42);  // translated: wrong
      }
    });
    other.join();
    return 0;
  });
#if defined(FAXAPI_ADDRESS_SANITIZER)
  EXPECT_NE(code, 42);  // the sanitizer's own report ends the process
  EXPECT_NE(code, 0);
#else
  EXPECT_EQ(code, 128 + SIGSEGV);
#endif
}

#endif

}  // namespace
}  // namespace faxapi
