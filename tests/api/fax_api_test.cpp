/*
 * Checks how a fax session is created and how it makes its settings and setting groups on demand.
 * Create refuses a missing library, lock or printer, while a session built directly has no driver
 * module until Init is given one. Before that, the settings getter answers false and the group
 * getters throw; afterwards each group is made along with what it depends on.
 */
#include "api/fax_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/fax_api_error.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

// A session whose getters the test calls.
class ProbeSession : public FaxAPI {
 public:
  ProbeSession(ModuleLock* lock, PrinterHandle* printer) : FaxAPI(lock, printer, 42) {}
  using FaxAPI::GetCoverLetterGroup;
  using FaxAPI::GetDestinationListGroup;
  using FaxAPI::GetDriverSettings;
  using FaxAPI::GetJobTypeGroup;
  using FaxAPI::Init;
};

// Any module handle serves as the library's: the driver module only keeps it.
HMODULE SomeModule() { return reinterpret_cast<HMODULE>(&SomeModule); }

class FaxAPITest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the sample driver is installed into the scoped
  // machine. A throw here ends the test before its body.
  void SetUp() override { ASSERT_NO_THROW(faxapi::testing::InstallSampleDriver()); }
  PrinterHandle* OpenPrinter() { return PrinterHandle::Create(WT("TOLVA FAX")); }

  // Declared first so that it is destroyed last, after the lock.
  testing::ScopedMachine machine_;
  ModuleLock module_lock_;
};

TEST_F(FaxAPITest, CreateNeedsTheLibraryTheLockAndThePrinter) {
  // The printer is taken in every case (the sanitizer build sees a leak otherwise).
  EXPECT_EQ(FaxAPI::Create(nullptr, &module_lock_, OpenPrinter(), 1), nullptr);
  EXPECT_EQ(FaxAPI::Create(SomeModule(), nullptr, OpenPrinter(), 1), nullptr);
  EXPECT_EQ(FaxAPI::Create(SomeModule(), &module_lock_, nullptr, 1), nullptr);
  const std::unique_ptr<FaxAPI> session(
      FaxAPI::Create(SomeModule(), &module_lock_, OpenPrinter(), 1));
  ASSERT_NE(session, nullptr);
  EXPECT_FALSE(session->IsLocked());
}

TEST_F(FaxAPITest, WithoutTheDriverModuleNoSettingsAreMade) {
  ProbeSession session(&module_lock_, OpenPrinter());
  EXPECT_FALSE(session.GetDriverSettings());
  // The using declarations add no new members, so these pointers have the base class's type and
  // convert to the ProbeSession one.
  for (bool (ProbeSession::*getter)() :
       {&ProbeSession::GetJobTypeGroup, &ProbeSession::GetCoverLetterGroup,
        &ProbeSession::GetDestinationListGroup}) {
    try {
      (session.*getter)();
      // A getter that returns at all, even with false, fails the test; only the error is accepted.
      ADD_FAILURE() << "no error";
    } catch (const FaxAPIError& error) {
      EXPECT_EQ(error.code(), FaxAPIError::kUnknown);
    }
  }
  EXPECT_FALSE(session.Init(nullptr));
  // Neither the failed getters nor the refused Init spoil the session: the same object works once
  // it gets a module.
  EXPECT_TRUE(session.Init(SomeModule()));
  EXPECT_TRUE(session.GetDriverSettings());
}

TEST_F(FaxAPITest, GroupsAreMadeWithWhatTheyNeedOnce) {
  ProbeSession session(&module_lock_, OpenPrinter());
  ASSERT_TRUE(session.Init(SomeModule()));
  // The group with the most dependencies is asked for first, on a session that has made nothing
  // yet. The getters after it must also cope with what is already there.
  EXPECT_TRUE(session.GetDestinationListGroup());  // with the settings and the job type
  EXPECT_TRUE(session.GetDestinationListGroup());
  EXPECT_TRUE(session.GetJobTypeGroup());
  EXPECT_TRUE(session.GetCoverLetterGroup());
}

}  // namespace
}  // namespace faxapi
