// The sample driver as faxapi-machine install-sample installs it.
#include "support/sample_driver.h"

#include <faxapi.h>
#include <gtest/gtest.h>

#include "support/scoped_machine.h"

namespace {

using faxapi::testing::InstallSampleDriver;
using faxapi::testing::ScopedMachine;

TEST(SampleDriver, InstalledPrintersAreOfThisDriver) {
  ScopedMachine machine;
  InstallSampleDriver();
  InstallSampleDriver("Second Fax");
  EXPECT_EQ(IfxCheckPrinterDriver("TOLVA FAX"), 1);
  EXPECT_EQ(IfxCheckPrinterDriver("Second Fax"), 1);
  EXPECT_EQ(IfxCheckMailNotification("TOLVA FAX"), 1);
  EXPECT_EQ(IfxCheckPrinterDriver("Third Fax"), 0);
}

}  // namespace
