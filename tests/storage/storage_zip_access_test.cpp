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

constexpr char16_t kArchivePath[] = u"C:\\Drivers\\tolvfxmd.cfz";

class StorageZipAccessTest : public ::testing::Test {
 protected:
  StorageZipAccessTest() {
    WriteTestArchive(
        HostArchive(),
        {ArchiveFolder("metadata/"), ArchiveFile("Metadata/Config/HookModules.json", "[]"),
         ArchiveFile("metadata/config/stream_filter.json", "{}"),
         ArchiveFile("metadata/configx/other.json", "1"),
         ArchiveFile("metadata/wording/wording.json", "2"), ArchiveFile("top.json", "3")});
    access_.SetArchivePath(kArchivePath);
  }
  fs::path HostArchive() const { return machine_.drive_c() / "Drivers" / "tolvfxmd.cfz"; }

  ScopedMachine machine_;
  StorageZipAccess access_;
};

TEST_F(StorageZipAccessTest, ListsTheNamesUnderAFolderPrefix) {
  EXPECT_THAT(
      access_.ListFiles(u""),
      ElementsAre(u"metadata/config/hookmodules.json", u"metadata/config/stream_filter.json",
                  u"metadata/configx/other.json", u"metadata/wording/wording.json", u"top.json"));
  for (const std::u16string folder :
       {u"metadata/config/", u"Metadata\\Config\\", u"./metadata/config/", u"/METADATA/config/"}) {
    EXPECT_THAT(access_.ListFiles(folder), ElementsAre(u"metadata/config/hookmodules.json",
                                                       u"metadata/config/stream_filter.json"));
  }
  // No separator is added: a folder name that begins a longer one selects both.
  EXPECT_THAT(access_.ListFiles(u"metadata\\config"),
              ElementsAre(u"metadata/config/hookmodules.json",
                          u"metadata/config/stream_filter.json", u"metadata/configx/other.json"));
  EXPECT_THAT(access_.ListFiles(u"nothing/"), IsEmpty());
}

TEST_F(StorageZipAccessTest, ReadsByNameAndByIndexPosition) {
  Bytes bytes;
  EXPECT_TRUE(access_.ReadFile(u"METADATA\\CONFIG\\HOOKMODULES.JSON", bytes));
  EXPECT_EQ(bytes, Bytes({'[', ']'}));
  EXPECT_FALSE(access_.ReadFile(u"metadata/config/missing.json", bytes));
  EXPECT_THAT(bytes, IsEmpty());

  const ZipEntryIndex index = access_.GetIndex();
  ASSERT_EQ(index.size(), 5u);
  EXPECT_TRUE(access_.ReadAt(index.at(u"top.json"), bytes));
  EXPECT_EQ(bytes, Bytes({'3'}));
  EXPECT_FALSE(access_.WriteFile(u"top.json", Bytes({'4'})));
  EXPECT_TRUE(access_.ReadFile(u"top.json", bytes));
  EXPECT_EQ(bytes, Bytes({'3'}));
}

TEST_F(StorageZipAccessTest, GivesTheArchiveTimeAndEntryTimes) {
  const DateTimeStamp archive_time{2021, 3, 4, 5, 6, 7};
  ASSERT_TRUE(LockedSetFileStamp(kArchivePath, archive_time));
  EXPECT_EQ(access_.GetFileTime(u""), archive_time);
  EXPECT_EQ(access_.GetFileTime(u"metadata/wording/wording.json"),
            (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
  EXPECT_EQ(access_.GetFileTime(u"metadata/wording/missing.json"), DateTimeStamp{});
  // The archive's own time needs no valid archive.
  std::ofstream(HostArchive(), std::ios::trunc) << "not a zip file";
  ASSERT_TRUE(LockedSetFileStamp(kArchivePath, archive_time));
  EXPECT_EQ(access_.GetFileTime(u""), archive_time);
  EXPECT_EQ(access_.GetFileTime(u"top.json"), DateTimeStamp{});
}

TEST_F(StorageZipAccessTest, AnswersFailureValuesWithoutAnArchive) {
  for (const std::u16string path : {u"", u"C:\\Drivers\\missing.cfz", u"C:\\Drivers"}) {
    StorageZipAccess access;
    access.SetArchivePath(path);
    Bytes bytes{1};
    EXPECT_THAT(access.ListFiles(u""), IsEmpty());
    EXPECT_FALSE(access.ReadFile(u"top.json", bytes));
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_THAT(access.GetIndex(), IsEmpty());
    EXPECT_FALSE(access.ReadAt({0, 0}, bytes));
    EXPECT_EQ(access.GetFileTime(u"top.json"), DateTimeStamp{});
  }
  StorageZipAccess without_path;
  EXPECT_EQ(without_path.GetFileTime(u""), DateTimeStamp{});
}

}  // namespace
}  // namespace faxapi
