// The sample driver as faxapi-machine install-sample installs it.
#include "support/sample_driver.h"

#include <faxapi.h>
#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

using faxapi::testing::InstallSampleDriver;
using faxapi::testing::TestMachine;

// Installs the sample driver under its default printer name and again as "Second Fax", and checks
// that both are recognised while "Third Fax", which was not installed, answers 0.
TEST(SampleDriver, InstalledPrintersAreOfThisDriver) {
  TestMachine machine;
  InstallSampleDriver();
  InstallSampleDriver("Second Fax");
  EXPECT_EQ(IfxCheckPrinterDriver("TOLVA FAX"), 1);
  EXPECT_EQ(IfxCheckPrinterDriver("Second Fax"), 1);
  EXPECT_EQ(IfxCheckMailNotification("TOLVA FAX"), 1);
  EXPECT_EQ(IfxCheckPrinterDriver("Third Fax"), 0);
}

}  // namespace
