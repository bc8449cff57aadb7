// Platform failures under IfxLock and IfxOpenEx: none is answered as success, and no record is
// left that a later session would take for a whole one.
#include <faxapi.h>
#include <gtest/gtest.h>

#include "sample_records.h"

namespace {

using faxapi::testing::ForcedSettingItems;
using faxapi::testing::IdBytes;
using faxapi::testing::SampleRecordBytes;
using faxapi::testing::SessionId;

class InjectedFailuresUnderLock : public faxapi::testing::SampleSession {
 protected:
  void SetUp() override {
    FAXAPI_STAND_IN_ONLY("its failure settings");
    SampleSession::SetUp();
  }
  void Fail(const char* setting, const char* pattern) {
    // Indexing a null Json::Value makes it an object and append makes the member an array, giving
    // for example {"no_space_failures": ["api_lock"]}.
    Json::Value settings;
    settings[setting].append(pattern);
    machine_.SetSettings(settings);
  }
  void Heal() { machine_.SetSettings(Json::Value(Json::objectValue)); }
};

// The failures under IfxLock: of the settings record, of the lock record, of every file, of the
// record mutexes.
struct InjectedFailure {
  const char* setting;
  const char* pattern;
};
// Both tests that use this table run all of it on one session, so each round has to leave that
// session unlocked and able to take a new user id.
constexpr InjectedFailure kLockFailures[] = {
    {"no_space_failures", "api_forced_setting"},
    {"short_write_failures", "api_forced_setting"},
    {"no_space_failures", "api_lock"},
    {"short_write_failures", "api_lock"},
    {"no_space_failures", "*"},
    {"mutex_failures", "*"},
};

TEST_F(InjectedFailuresUnderLock, AFailedLockIsRefusedAndTheNextLockHoldsItsOwnSettings) {
  for (const auto& c : kLockFailures) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.pattern);
    ASSERT_EQ(IfxUserID(handle_, "refused"), 0);
    Fail(c.setting, c.pattern);
    EXPECT_NE(IfxLock(handle_), 0);
    // Healed first, so that the two unlocks clear up without the injected failure; their answers
    // are not checked.
    Heal();
    IfxForcedUnlock(handle_);
    IfxUnlock(handle_);

    ASSERT_EQ(IfxUserID(handle_, "locked"), 0);
    ASSERT_EQ(IfxLock(handle_), 0);
    EXPECT_EQ(SampleRecordBytes("api_lock"), IdBytes(SessionId(handle_)));
    const auto settings = ForcedSettingItems();
    ASSERT_TRUE(settings.has_value());
    // The failed attempt ran with "refused", so finding "locked" shows that its user id did not
    // carry over.
    EXPECT_EQ((*settings)["userid"].asString(), "locked");
    ASSERT_EQ(IfxUnlock(handle_), 0);
  }
}

TEST_F(InjectedFailuresUnderLock, AFailedLockLeavesNoTornRecord) {
  for (const auto& c : kLockFailures) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.pattern);
    ASSERT_EQ(IfxUserID(handle_, "refused"), 0);
    Fail(c.setting, c.pattern);
    EXPECT_NE(IfxLock(handle_), 0);
    // Looked at before the unlocks, which could remove the records. A missing record passes; one
    // that is there must hold this session's whole id.
    if (const auto lock = SampleRecordBytes("api_lock")) {
      EXPECT_EQ(*lock, IdBytes(SessionId(handle_)));
    }
    // Presence and readability are asked separately: no record passes, but one that yields no
    // items fails.
    if (SampleRecordBytes("api_forced_setting")) {
      EXPECT_TRUE(ForcedSettingItems().has_value());
    }
    Heal();
    IfxForcedUnlock(handle_);
    IfxUnlock(handle_);
  }
}

TEST_F(InjectedFailuresUnderLock, ASessionWithoutItsModulesDoesNotOpen) {
  Fail("module_load_failures", "tolvfxdb.dll");
  IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
  // Either outcome passes: no handle, or a handle whose lock is refused and which still closes
  // with 0. In both cases no lock record may remain.
  if (handle) {
    EXPECT_NE(IfxLock(handle), 0);
    IfxForcedUnlock(handle);
    IfxUnlock(handle);
    EXPECT_EQ(IfxClose(handle), 0);
  }
  EXPECT_FALSE(SampleRecordBytes("api_lock").has_value());
}

}  // namespace
