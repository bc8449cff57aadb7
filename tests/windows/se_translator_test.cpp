// Processor faults on the thread that installed the translator arrive as the translated
// exceptions, through GCC frames; built at -O0 and at -O2.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/errors.h"

namespace faxapi {
namespace {

__attribute__((noinline)) int DivideIntegersBy(int divisor) { return 100 / divisor; }
__attribute__((noinline)) int ReadFrom(int* address) { return *address; }
__attribute__((noinline)) void WriteTo(int* address) { *address = 1; }
__attribute__((noinline)) void TrapHere() { __builtin_trap(); }

int (*volatile divide_integers_by)(int) = &DivideIntegersBy;
int (*volatile read_from)(int*) = &ReadFrom;
void (*volatile write_to)(int*) = &WriteTo;
void (*volatile trap_here)() = &TrapHere;
volatile int sink;
int* volatile null_address = nullptr;

class SeTranslatorOnWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallSeTranslator(); }
  static void TearDownTestSuite() { RemoveSeTranslator(); }
};

TEST_F(SeTranslatorOnWindows, AccessViolationsBecomeAccessViolation) {
  for (const bool write : {false, true}) {
    try {
      if (write) {
        write_to(null_address);
      } else {
        sink = read_from(null_address);
      }
      ADD_FAILURE() << "no fault";
    } catch (const access_violation& error) {
      EXPECT_STREQ(error.what(), "access violation");
      EXPECT_NE(error.address(), nullptr);
    }
  }
}

TEST_F(SeTranslatorOnWindows, IntegerDivisionByZeroBecomesDivideByZero) {
  try {
    sink = divide_integers_by(0);
    ADD_FAILURE() << "no fault";
  } catch (const structured_exception& error) {
    EXPECT_STREQ(error.what(), "divide by zero");
    EXPECT_NE(dynamic_cast<const divide_by_zero*>(&error), nullptr);
  }
}

TEST_F(SeTranslatorOnWindows, OtherFaultsNameTheirCode) {
  try {
    trap_here();
    ADD_FAILURE() << "no fault";
  } catch (const structured_exception& error) {
    EXPECT_STREQ(error.what(), "unspecified Structured Exception0xc000001d\n");
  }
}

TEST_F(SeTranslatorOnWindows, CatchAllReceivesFaultsAndTheThreadGoesOn) {
  int caught = 0;
  for (int round = 0; round < 3; ++round) {
    try {
      sink = read_from(null_address);
    } catch (...) {
      ++caught;
    }
  }
  EXPECT_EQ(caught, 3);
  // Ordinary exceptions and the debugger output's own exception pass by the translator.
  EXPECT_THROW(throw std::runtime_error("plain"), std::runtime_error);
  OutputDebugStringW(L"faxapi translator test\n");
}

}  // namespace
}  // namespace faxapi
