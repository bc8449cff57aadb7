/*
 * Exercises the record storage against real files, where each record is a file in a folder derived
 * from the printer's directory name. The fixture's Put, Get and Has work on the files beside the
 * storage, so that a write is checked by looking at the file and a read is given prepared bytes.
 * The tests go from finding and holding the folder through writing, reading, removing and listing
 * to the factory's refusals. The last one runs a writer and several readers in child processes
 * over one record.
 */
#include "api/fax_api_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "api/record_folder.h"
#include "support/child_processes.h"

namespace faxapi {
namespace {

using testing::Bytes;
using testing::RecordFolderTest;

class FaxAPIStorageTest : public RecordFolderTest {};

TEST_F(FaxAPIStorageTest, RecordsLieInThePrintersSharedFolder) {
  EXPECT_EQ(storage_->RecordFolder(), WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\FaxDir\\"));
  // The directory name is read again at every step.
  testing::SetPrinterText(WT("Fax"), WT("common_scope::PrinterDirectoryName"), WT("a:b"));
  // A colon cannot stand in a Windows file name, so it is written as an underscore and its
  // hexadecimal code: 3A for the colon turns a:b into a_3Ab.
  EXPECT_EQ(storage_->RecordFolder(), WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\a_3Ab\\"));
}

TEST_F(FaxAPIStorageTest, AHoldKeepsItsFolderForEveryStepInside) {
  const auto before = Folder();
  {
    const auto hold = storage_->HoldFolder();
    ASSERT_NE(hold, nullptr);
    // Two holds are alive when the directory name changes, so the folder has to stay the same for
    // nested holders too. Both end with the block, and only then does the new name take effect.
    const auto nested = storage_->HoldFolder();
    testing::SetPrinterText(WT("Fax"), WT("common_scope::PrinterDirectoryName"), WT("Moved"));
    ASSERT_TRUE(storage_->Write(WT("api_lock"), {1, 2, 3, 4}));
    EXPECT_EQ(storage_->RecordFolder(), WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\FaxDir\\"));
  }
  // The folder path was taken before the rename, so this shows that the write inside the hold went
  // to the old folder.
  EXPECT_TRUE(std::filesystem::exists(before / "api_lock"));
  EXPECT_EQ(storage_->RecordFolder(), WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\Moved\\"));
}

class EmptyDirectoryNameTest : public RecordFolderTest {
 protected:
  // With null in place of a directory name the path loses its last part, and records lie directly
  // in the driver's folder.
  EmptyDirectoryNameTest() : RecordFolderTest(nullptr) {}
};

TEST_F(EmptyDirectoryNameTest, RecordsLieInTheDriversFolder) {
  EXPECT_EQ(storage_->RecordFolder(), WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\"));
  ASSERT_TRUE(storage_->Write(WT("api_lock"), {1, 2, 3, 4}));
  EXPECT_EQ(Get("api_lock"), (Bytes{1, 2, 3, 4}));
}

TEST_F(FaxAPIStorageTest, WriteReplacesTheWholeRecordAndMakesTheFolder) {
  ASSERT_FALSE(std::filesystem::exists(Folder()));
  // The long record comes first on purpose: if the second write merely overwrote the start, 2998
  // old bytes would follow the two new ones.
  ASSERT_TRUE(storage_->Write(WT("api_forced_setting"), Bytes(3000, 'x')));
  ASSERT_TRUE(storage_->Write(WT("api_forced_setting"), {7, 8}));
  EXPECT_EQ(Get("api_forced_setting"), (Bytes{7, 8}));
  Bytes read;
  ASSERT_TRUE(storage_->Read(WT("api_forced_setting"), read));
  EXPECT_EQ(read, (Bytes{7, 8}));
}

TEST_F(FaxAPIStorageTest, ATemporaryFileLeftByAProcessThatDiedIsReplaced) {
  Put("~api_lock.tmp", {9, 9});
  ASSERT_TRUE(storage_->Write(WT("api_lock"), {1, 2, 3, 4}));
  EXPECT_EQ(Get("api_lock"), (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(Has("~api_lock.tmp"));
}

TEST_F(FaxAPIStorageTest, EmptyNamesAndEmptyBytesAreRefused) {
  Put("api_lock", {1, 2, 3, 4});
  // A refused write must leave the existing record alone, not empty it.
  EXPECT_FALSE(storage_->Write(WT("api_lock"), {}));
  EXPECT_EQ(Get("api_lock"), (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(storage_->Write(WT(""), {1}));
  Bytes read;
  EXPECT_FALSE(storage_->Read(WT(""), read));
  EXPECT_FALSE(storage_->Remove(WT("")));
}

TEST_F(FaxAPIStorageTest, MissingAndEmptyRecordsAreNotRead) {
  Bytes read;
  EXPECT_FALSE(storage_->Read(WT("api_lock"), read));
  // A file of zero length counts as no record, just like a missing one.
  Put("api_lock", {});
  EXPECT_FALSE(storage_->Read(WT("api_lock"), read));
  EXPECT_TRUE(read.empty());
}

class RecordSizes : public RecordFolderTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(RecordSizes, AreReadWhole) {
  Bytes record(GetParam());
  // The cast wraps at 256, so byte 37 is 259 - 256 = 3. Neighbouring bytes differ, and a read
  // shifted by one byte does not compare equal.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
  Put("api_forced_setting", record);
  Bytes read;
  ASSERT_TRUE(storage_->Read(WT("api_forced_setting"), read));
  EXPECT_EQ(read, record);
}

// The sizes lie just below, at and just above 1024. 2048 ends exactly on a piece, and 5000 is four
// pieces of 1024 and a rest of 904.
INSTANTIATE_TEST_SUITE_P(AroundThePieceSize, RecordSizes,
                         ::testing::Values(1, 4, 1023, 1024, 1025, 2048, 5000));

TEST_F(FaxAPIStorageTest, RemoveDeletesTheRecord) {
  Put("api_multijob", {1, 0, 0, 0});
  EXPECT_TRUE(storage_->Remove(WT("api_multijob")));
  EXPECT_FALSE(Has("api_multijob"));
  // The storage reports a record that is already gone as a failure; ForcedSetting::Remove, built
  // on top, does not.
  EXPECT_FALSE(storage_->Remove(WT("api_multijob")));
}

TEST_F(FaxAPIStorageTest, ListFindsEveryNameWithThePrefix) {
  for (const char* name :
       {"api_multi_job_buffer", "api_multi_job_buffer_2", "api_multi_job_bufferX",
        "api_multi_job_buffe", "api_multi_first_job", "api_lock"}) {
    Put(name, {1});
  }
  // List adds to the vector instead of replacing its content, so the entry already there has to
  // survive.
  std::vector<WString> names = {WT("kept")};
  ASSERT_TRUE(storage_->List(WT("api_multi_job_buffer"), names));
  // Sorting makes the comparison independent of the order in which files are found. The capital X
  // sorts before the underscore. The name ending in buffe is one letter short of the prefix and
  // stays out.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<WString>{WT("api_multi_job_buffer"), WT("api_multi_job_bufferX"),
                                         WT("api_multi_job_buffer_2"), WT("kept")}));
  std::vector<WString> none;
  EXPECT_FALSE(storage_->List(WT("nothing"), none));
  EXPECT_TRUE(none.empty());
}

TEST_F(FaxAPIStorageTest, FactoryNeedsALockAndAPrinter) {
  EXPECT_EQ(FaxAPIStorage::Create(nullptr, printer_.get()), nullptr);
  EXPECT_EQ(FaxAPIStorage::Create(&module_lock_, nullptr), nullptr);
}

TEST_F(FaxAPIStorageTest, ReadsNeverSeeARecordTornByAConcurrentWrite) {
  // One process rewrites the record with two contents of different lengths and bytes while
  // others read it: every read is one of the two, whole.
  const Bytes first(3000, 'a');
  const Bytes second(2100, 'b');
  // The record exists before any child starts, because a reader treats a failed read as an error.
  ASSERT_TRUE(storage_->Write(WT("api_forced_setting"), first));
  const int writer = testing::StartChild([&] {
    for (int i = 0; i < 300; ++i) {
      // Even rounds write the second content and odd rounds the first, so the very first round
      // already changes the record.
      if (!storage_->Write(WT("api_forced_setting"), i % 2 ? first : second)) return 1;
    }
    return 0;
  });
  const auto readers = testing::RunInChildren(3, [&](int) {
    for (int i = 0; i < 200; ++i) {
      Bytes read;
      if (!storage_->Read(WT("api_forced_setting"), read)) return 2;
      // Each child reports through its result, with a different number for each kind of failure,
      // since a failed expectation in a child process would not reach this one.
      if (read != first && read != second) return 3;
    }
    return 0;
  });
  EXPECT_EQ(testing::WaitChild(writer), 0);
  EXPECT_EQ(readers, std::vector<int>(3, 0));
}

}  // namespace
}  // namespace faxapi
