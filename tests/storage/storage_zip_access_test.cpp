/*
 * Checks read-only access to the files of a zip archive by name, by prefix and by index position.
 * The fixture writes a small archive into a simulated drive and points the access object at it
 * before each case. Names are matched without regard to case or slash direction, and failures show
 * as empty results, false or a default time stamp.
 */
#include "storage/storage_zip_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;
using testing::ArchiveFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScopedMachine;
using testing::WriteTestArchive;

constexpr WCHAR kArchivePath[] = WT("C:\\Drivers\\tolvfxmd.cfz");

class StorageZipAccessTest : public ::testing::Test {
 protected:
  StorageZipAccessTest() {
    // The entries mix "Metadata/Config/" with "metadata/config/", so the expected lists below show
    // that both spellings end up as one lower-case folder.
    WriteTestArchive(
        HostArchive(),
        {ArchiveFolder("metadata/"), ArchiveFile("Metadata/Config/HookModules.json", "[]"),
         ArchiveFile("metadata/config/stream_filter.json", "{}"),
         ArchiveFile("metadata/configx/other.json", "1"),
         ArchiveFile("metadata/wording/wording.json", "2"), ArchiveFile("top.json", "3")});
    access_.SetArchivePath(kArchivePath);
  }
  fs::path HostArchive() const { return machine_.drive_c() / "Drivers" / "tolvfxmd.cfz"; }

  // Declared before access_, so the simulated machine is built first and outlives the access
  // object.
  ScopedMachine machine_;
  StorageZipAccess access_;
};

TEST_F(StorageZipAccessTest, ListsTheNamesUnderAFolderPrefix) {
  // Five names come from six entries, because the folder entry "metadata/" is not listed.
  EXPECT_THAT(
      access_.ListFiles(WT("")),
      ElementsAre(WT("metadata/config/hookmodules.json"), WT("metadata/config/stream_filter.json"),
                  WT("metadata/configx/other.json"), WT("metadata/wording/wording.json"),
                  WT("top.json")));
  // Case, backslashes and a leading "./" or "/" make no difference to the prefix.
  for (const WString folder : {WT("metadata/config/"), WT("Metadata\\Config\\"),
                               WT("./metadata/config/"), WT("/METADATA/config/")}) {
    EXPECT_THAT(access_.ListFiles(folder), ElementsAre(WT("metadata/config/hookmodules.json"),
                                                       WT("metadata/config/stream_filter.json")));
  }
  // No separator is added: a folder name that begins a longer one selects both.
  EXPECT_THAT(
      access_.ListFiles(WT("metadata\\config")),
      ElementsAre(WT("metadata/config/hookmodules.json"), WT("metadata/config/stream_filter.json"),
                  WT("metadata/configx/other.json")));
  EXPECT_THAT(access_.ListFiles(WT("nothing/")), IsEmpty());
}

TEST_F(StorageZipAccessTest, ReadsByNameAndByIndexPosition) {
  Bytes bytes;
  EXPECT_TRUE(access_.ReadFile(WT("METADATA\\CONFIG\\HOOKMODULES.JSON"), bytes));
  EXPECT_EQ(bytes, Bytes({'[', ']'}));
  EXPECT_FALSE(access_.ReadFile(WT("metadata/config/missing.json"), bytes));
  // A failed read empties the output, so the "[]" from the read before does not remain.
  EXPECT_THAT(bytes, IsEmpty());

  // The index is keyed by the normalized name, and its values are the positions that ReadAt takes.
  const ZipEntryIndex index = access_.GetIndex();
  ASSERT_EQ(index.size(), 5u);
  EXPECT_TRUE(access_.ReadAt(index.at(WT("top.json")), bytes));
  EXPECT_EQ(bytes, Bytes({'3'}));
  EXPECT_FALSE(access_.WriteFile(WT("top.json"), Bytes({'4'})));
  EXPECT_TRUE(access_.ReadFile(WT("top.json"), bytes));
  EXPECT_EQ(bytes, Bytes({'3'}));
}

TEST_F(StorageZipAccessTest, GivesTheArchiveTimeAndEntryTimes) {
  const DateTimeStamp archive_time{2021, 3, 4, 5, 6, 7};
  ASSERT_TRUE(LockedSetFileStamp(kArchivePath, archive_time));
  // An empty name asks for the time of the archive file itself; other names get the time stored
  // with their entry.
  EXPECT_EQ(access_.GetFileTime(WT("")), archive_time);
  EXPECT_EQ(access_.GetFileTime(WT("metadata/wording/wording.json")),
            (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
  EXPECT_EQ(access_.GetFileTime(WT("metadata/wording/missing.json")), DateTimeStamp{});
  // The archive's own time needs no valid archive.
  std::ofstream(HostArchive(), std::ios::trunc) << "not a zip file";
  ASSERT_TRUE(LockedSetFileStamp(kArchivePath, archive_time));
  EXPECT_EQ(access_.GetFileTime(WT("")), archive_time);
  EXPECT_EQ(access_.GetFileTime(WT("top.json")), DateTimeStamp{});
}

TEST_F(StorageZipAccessTest, AnswersFailureValuesWithoutAnArchive) {
  // The paths are an empty one, a missing file and a folder.
  for (const WString path : {WT(""), WT("C:\\Drivers\\missing.cfz"), WT("C:\\Drivers")}) {
    StorageZipAccess access;
    access.SetArchivePath(path);
    // Starts with one byte, so that the empty result below proves that ReadFile clears it.
    Bytes bytes{1};
    EXPECT_THAT(access.ListFiles(WT("")), IsEmpty());
    EXPECT_FALSE(access.ReadFile(WT("top.json"), bytes));
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_THAT(access.GetIndex(), IsEmpty());
    EXPECT_FALSE(access.ReadAt({0, 0}, bytes));
    EXPECT_EQ(access.GetFileTime(WT("top.json")), DateTimeStamp{});
  }
  StorageZipAccess without_path;
  EXPECT_EQ(without_path.GetFileTime(WT("")), DateTimeStamp{});
}

}  // namespace
}  // namespace faxapi
