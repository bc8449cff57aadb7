#include "api/session_lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "api/record_folder.h"
#include "core/fax_api_error.h"

namespace faxapi {
namespace {

using testing::Bytes;
using testing::IdBytes;

constexpr std::int32_t kSession = 0x01020304;
constexpr std::int32_t kOther = -2;

class SessionLockTest : public testing::RecordFolderTest {
 protected:
  SessionLock lock_{storage_, kSession};
};

// Runs operation and answers the code of the FaxAPIError it raised, or -100 when it raised none.
template <typename Operation>
std::int32_t ErrorOf(Operation&& operation) {
  try {
    operation();
  } catch (const FaxAPIError& error) {
    return error.code();
  }
  return -100;
}

TEST_F(SessionLockTest, LockWritesTheSessionIdAndRefusesAnyExistingLock) {
  EXPECT_FALSE(lock_.IsLocked());
  ASSERT_TRUE(lock_.Lock());
  EXPECT_EQ(Get("api_lock"), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_TRUE(lock_.IsLocked());
  EXPECT_EQ(ErrorOf([&] { lock_.Lock(); }), FaxAPIError::kLock);
  Put("api_lock", IdBytes(kOther));
  EXPECT_EQ(ErrorOf([&] { lock_.Lock(); }), FaxAPIError::kLock);
  EXPECT_EQ(Get("api_lock"), IdBytes(kOther));
}

TEST_F(SessionLockTest, AnEmptyLockRecordCountsAsAbsent) {
  Put("api_lock", {});
  EXPECT_FALSE(lock_.IsLocked());
  ASSERT_TRUE(lock_.Lock());
  EXPECT_EQ(Get("api_lock"), IdBytes(kSession));
}

TEST_F(SessionLockTest, UnlockRemovesTheSettingsAndTheOwnLock) {
  Put("api_lock", IdBytes(kSession));
  Put("api_forced_setting", {9, 9, 9});
  EXPECT_TRUE(lock_.Unlock());
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_FALSE(Has("api_forced_setting"));
  EXPECT_FALSE(lock_.Unlock());  // nothing left to unlock
}

TEST_F(SessionLockTest, UnlockLeavesLocksThatAreNotTheSessions) {
  const Bytes foreign[] = {IdBytes(kOther), {0x04, 0x03, 0x02, 0x01, 0x00}, {0x04, 0x03, 0x02}};
  for (const Bytes& record : foreign) {
    Put("api_lock", record);
    Put("api_forced_setting", {9});
    EXPECT_FALSE(lock_.Unlock());
    EXPECT_EQ(Get("api_lock"), record);
    EXPECT_TRUE(Has("api_forced_setting"));
    EXPECT_TRUE(lock_.IsLocked());  // present, whoever wrote it
  }
}

TEST_F(SessionLockTest, ForcedUnlockRemovesEveryRecordButTheFirstJob) {
  EXPECT_TRUE(lock_.ForcedUnlock());  // nothing there at all
  Put("api_lock", IdBytes(kOther));
  Put("api_forced_setting", {1, 2, 3});
  Put("api_multijob", IdBytes(kOther));
  Put("api_multi_first_job", IdBytes(kOther));
  Put("api_multi_job_buffer", {1});
  Put("api_multi_job_buffer_17", {1});
  Put("unrelated", {1});
  EXPECT_TRUE(lock_.ForcedUnlock());
  for (const char* gone : {"api_lock", "api_forced_setting", "api_multijob", "api_multi_job_buffer",
                           "api_multi_job_buffer_17"}) {
    EXPECT_FALSE(Has(gone)) << gone;
  }
  EXPECT_EQ(Get("api_multi_first_job"), IdBytes(kOther));
  EXPECT_TRUE(Has("unrelated"));
}

TEST_F(SessionLockTest, StartMultiJobWritesBothRecordsAndClearsTheBuffers) {
  Put("api_multi_first_job", IdBytes(kOther));
  Put("api_multi_job_buffer_1", {1});
  ASSERT_TRUE(lock_.StartMultiJob());
  EXPECT_EQ(Get("api_multijob"), IdBytes(kSession));
  EXPECT_EQ(Get("api_multi_first_job"), IdBytes(kSession));
  EXPECT_FALSE(Has("api_multi_job_buffer_1"));
}

TEST_F(SessionLockTest, StartMultiJobJoinsARunningMultiJobWithoutChanges) {
  Put("api_multijob", IdBytes(kOther));
  Put("api_multi_first_job", IdBytes(kOther));
  Put("api_multi_job_buffer_1", {1});
  ASSERT_TRUE(lock_.StartMultiJob());
  EXPECT_EQ(Get("api_multijob"), IdBytes(kOther));
  EXPECT_EQ(Get("api_multi_first_job"), IdBytes(kOther));
  EXPECT_TRUE(Has("api_multi_job_buffer_1"));
}

TEST_F(SessionLockTest, StartMultiJobIsRefusedWhileLocked) {
  Put("api_lock", IdBytes(kSession));
  EXPECT_EQ(ErrorOf([&] { lock_.StartMultiJob(); }), FaxAPIError::kLock);
  EXPECT_FALSE(Has("api_multijob"));
}

// A folder in a record's place: the record can be neither read nor written. Whichever write
// fails, no multi-job has begun: "api_multijob" is written last.
class FailedMultiJobRecord : public SessionLockTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(FailedMultiJobRecord, BeginsNoMultiJob) {
  std::filesystem::create_directories(Folder() / GetParam());
  Put("api_multi_job_buffer_1", {1});
  EXPECT_EQ(ErrorOf([&] { lock_.StartMultiJob(); }), FaxAPIError::kSetStorage);
  EXPECT_FALSE(lock_.RecordExists(WT("api_multijob")));
  EXPECT_FALSE(Has("api_multi_job_buffer_1"));
}

INSTANTIATE_TEST_SUITE_P(Records, FailedMultiJobRecord,
                         ::testing::Values("api_multi_first_job", "api_multijob"));

// Nobody may change the folder: a record that cannot be removed is a failure, one that is not
// there is none.
class ReadOnlyFolder : public SessionLockTest {
 protected:
  void Writable(bool writable) const {
    namespace fs = std::filesystem;
    fs::permissions(Folder(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    writable ? fs::perm_options::add : fs::perm_options::remove);
  }
  void TearDown() override { Writable(true); }
};

TEST_F(ReadOnlyFolder, RecordsThatStayAreFailures) {
  Put("api_lock", IdBytes(kSession));
  Put("api_multi_job_buffer_1", {1});
  Writable(false);
  EXPECT_FALSE(lock_.Unlock());
  EXPECT_FALSE(lock_.ForcedUnlock());
  EXPECT_EQ(Get("api_lock"), IdBytes(kSession));
  Writable(true);
  std::filesystem::remove(Folder() / "api_lock");
  Writable(false);
  EXPECT_EQ(ErrorOf([&] { lock_.StartMultiJob(); }), FaxAPIError::kRemoveStorage);
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_FALSE(Has("api_multi_first_job"));
}

TEST_F(ReadOnlyFolder, RecordsThatAreNotThereNeedNoRemoval) {
  Put("unrelated", {1});
  Writable(false);
  EXPECT_TRUE(lock_.ForcedUnlock());
}

TEST_F(SessionLockTest, EndMultiJobRemovesOnlyTheOwnRecord) {
  Put("api_lock", IdBytes(kSession));
  Put("api_multijob", IdBytes(kOther));
  EXPECT_EQ(ErrorOf([&] { lock_.EndMultiJob(); }), FaxAPIError::kRemoveStorage);
  EXPECT_EQ(Get("api_multijob"), IdBytes(kOther));
  Put("api_multijob", IdBytes(kSession));
  EXPECT_TRUE(lock_.EndMultiJob());
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_EQ(Get("api_lock"), IdBytes(kSession));
  EXPECT_EQ(ErrorOf([&] { lock_.EndMultiJob(); }), FaxAPIError::kRemoveStorage);
}

TEST_F(SessionLockTest, SessionRecordsAreFourBytesLittleEndianAlsoForNegativeIds) {
  SessionLock negative(storage_, kOther);
  negative.WriteSessionRecord(WT("api_multijob"));
  EXPECT_EQ(Get("api_multijob"), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(negative.IsOwnRecord(WT("api_multijob")));
  EXPECT_FALSE(lock_.IsOwnRecord(WT("api_multijob")));
  EXPECT_TRUE(lock_.RecordExists(WT("api_multijob")));
  EXPECT_FALSE(lock_.RecordExists(WT("")));
  EXPECT_EQ(ErrorOf([&] { lock_.WriteSessionRecord(WT("")); }), FaxAPIError::kSetStorage);
}

}  // namespace
}  // namespace faxapi
