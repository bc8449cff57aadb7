/*
 * Checks the table of media types, which is compiled from a JSON document in the archive into a
 * cache file that later objects read instead. CacheContent() builds the bytes of such a file
 * independently, so the tests can compare what the database wrote and also plant files through
 * WriteCache(). A cache counts only if its time equals the archive's and its content reads through
 * to the end; otherwise the table is built from the document again and the file replaced. The last
 * test gets the database from MetaData and checks its platform flag.
 */
#include "capabilities/media_type_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/capsdb.h"
#include "capabilities/capsdb_dll.h"
#include "capabilities/metadata.h"
#include "capabilities/metadata_archive_fixture.h"
#include "capsdb_fixture.h"
#include "storage/serial_buffer.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;

// The table sits under "common", which has to be the only member; a later test adds a second one
// and the document is refused.
constexpr char kDocument[] = R"({"common": {
  "plain": {"jobcmd": "PLAIN", "pdlcmd": "MT=1", "logid": [1, 2]},
  "thick": {"jobcmd": 5, "logid": [3, 4, 5]},
  "zeta": {"pdlcmd": "MT=9", "logid": [-1, 4294967295]}
}})";

struct MediaType {
  WString name, job, pdl;
  std::uint32_t first, second;
};

// The cache file's content for the media types, as the database writes it.
Bytes CacheContent(const std::vector<MediaType>& types, std::uint64_t count) {
  // The layout goes by column: the count, all names, all job commands, all PDL commands, then the
  // pairs of log identifiers. The count is passed separately so that a test can claim more records
  // than it writes.
  SerialBuffer buffer;
  EXPECT_TRUE(buffer.Init(64));
  buffer.WriteUInt64(count);
  for (const auto& type : types) buffer.WriteWideString(type.name.c_str());
  for (const auto& type : types) buffer.WriteWideString(type.job.c_str());
  for (const auto& type : types) buffer.WriteWideString(type.pdl.c_str());
  for (const auto& type : types) {
    buffer.WriteUInt32(type.first);
    buffer.WriteUInt32(type.second);
  }
  EXPECT_TRUE(buffer.Finish());
  return Bytes(buffer.Content().begin(), buffer.Content().end());
}

// What kDocument compiles to. A jobcmd of 5 is not a text and gives "", as a missing pdlcmd does.
// For "zeta", -1 and 4294967295 both become 0xFFFFFFFF in 32 bits.
const std::vector<MediaType> kCompiled = {{WT("plain"), WT("PLAIN"), WT("MT=1"), 1, 2},
                                          {WT("thick"), WT(""), WT(""), 0, 0},
                                          {WT("zeta"), WT(""), WT("MT=9"), 0xFFFFFFFF, 0xFFFFFFFF}};

// Keeps an unknown media type, answered with null, apart from a known one without a command,
// answered with "".
WString Text(const WCHAR* text) { return text ? text : WT("(null)"); }

class MediaTypeDBTest : public testing::MetadataArchiveFixture {
 protected:
  // Each call makes a new object, so what it knows can come only from the cache file or the
  // archive.
  std::unique_ptr<MediaTypeDB> Make() {
    return std::unique_ptr<MediaTypeDB>(
        MediaTypeDB::Create(config_, &lock_, printer_.get(), false));
  }
  WString CachePath() { return CommonFolder() + WT("mediatype_information.dat"); }
  Bytes CacheFile() {
    Bytes bytes;
    LockedReadFile(CachePath(), bytes);
    return bytes;
  }
  // The time is set after the content, since writing the file would change it again. A failed
  // assertion leaves only this helper; the calling test runs on.
  void WriteCache(const Bytes& bytes, const DateTimeStamp& time) {
    ASSERT_TRUE(LockedWriteFile(CachePath(), bytes));
    ASSERT_TRUE(LockedSetFileStamp(CachePath(), time));
  }
};

TEST_F(MediaTypeDBTest, AnswersEachMediaTypeByItsExactName) {
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)});
  const auto db = Make();
  ASSERT_TRUE(db);
  EXPECT_EQ(Text(db->GetJobCmd(WT("plain"))), WT("PLAIN"));
  EXPECT_EQ(Text(db->GetPdlCmd(WT("plain"))), WT("MT=1"));
  // Neither variable starts with an expected value, so an output left unwritten would be noticed.
  DWORD first = 7, second = 7;
  EXPECT_TRUE(db->GetLogId(WT("plain"), &first, &second));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  // A logid of three elements gives 0, 0; the types after it keep their own pair.
  EXPECT_TRUE(db->GetLogId(WT("thick"), &first, &second));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(Text(db->GetJobCmd(WT("thick"))), WT(""));
  EXPECT_TRUE(db->GetLogId(WT("zeta"), &first, &second));
  EXPECT_EQ(first, 0xFFFFFFFFu);
  EXPECT_EQ(second, 0xFFFFFFFFu);

  // Another case or a mere beginning of a name finds nothing.
  EXPECT_EQ(db->GetJobCmd(WT("Plain")), nullptr);
  EXPECT_EQ(db->GetPdlCmd(WT("plai")), nullptr);
  EXPECT_FALSE(db->GetLogId(WT("PLAIN"), &first, &second));
  EXPECT_EQ(db->GetJobCmd(nullptr), nullptr);
  EXPECT_EQ(db->GetPdlCmd(nullptr), nullptr);
  EXPECT_FALSE(db->GetLogId(nullptr, &first, &second));
  EXPECT_FALSE(db->GetLogId(WT("plain"), nullptr, &second));
  EXPECT_FALSE(db->GetLogId(WT("plain"), &first, nullptr));

  db->SetPlatformType(true);
  EXPECT_TRUE(db->platform());
  EXPECT_EQ(Text(db->GetJobCmd(WT("plain"))), WT("PLAIN"));
}

TEST_F(MediaTypeDBTest, WritesTheCacheFileWithTheArchiveTime) {
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)});
  // The temporary database lives until the end of the statement, long enough for Text() to copy
  // the string it points to.
  EXPECT_EQ(Text(Make()->GetJobCmd(WT("plain"))), WT("PLAIN"));
  EXPECT_EQ(CacheFile(), CacheContent(kCompiled, 3));
  EXPECT_EQ(LockedGetFileStamp(CachePath()), ArchiveTime());
}

TEST_F(MediaTypeDBTest, ACurrentCacheIsReadWithoutTheDocument) {
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)});
  // "cached" is not in the document, so its answer proves that the file was read; "plain" staying
  // unknown proves that the document was not.
  WriteCache(CacheContent({{WT("cached"), WT("C"), WT("P"), 5, 6}}, 1), ArchiveTime());
  const auto db = Make();
  EXPECT_EQ(Text(db->GetJobCmd(WT("cached"))), WT("C"));
  EXPECT_EQ(db->GetJobCmd(WT("plain")), nullptr);
}

TEST_F(MediaTypeDBTest, AStaleBrokenOrShortCacheIsBuiltAnew) {
  const Bytes other = CacheContent({{WT("cached"), WT("C"), WT("P"), 5, 6}}, 1);
  Bytes broken = other;
  // One flipped bit keeps the length and spoils only the checksum.
  broken[10] ^= 1;
  struct Case {
    const char* name;
    Bytes content;
    DateTimeStamp time;  // the archive's when {0, ...}
  };
  // The rows with a wrong count have a valid checksum, because CacheContent() finishes the buffer
  // with whatever count it is given. The count itself must therefore be held against the data that
  // follows.
  const Case cases[] = {
      {"time differs", other, {2020, 1, 1, 0, 0, 0}},
      {"checksum fails", broken, {}},
      {"fewer records than counted", CacheContent({{WT("cached"), WT("C"), WT("P"), 5, 6}}, 2), {}},
      {"a huge count", CacheContent({{WT("cached"), WT("C"), WT("P"), 5, 6}}, 1ull << 60), {}},
      {"no log identifiers",
       [] {
         // All three texts of the one record are there, but the data ends before its pair of
         // numbers.
         SerialBuffer buffer;
         buffer.Init(64);
         buffer.WriteUInt64(1);
         for (int i = 0; i < 3; ++i) buffer.WriteWideString(WT("cached"));
         buffer.Finish();
         return Bytes(buffer.Content().begin(), buffer.Content().end());
       }(),
       {}},
      {"no payload", Bytes{0xFF, 0xFF, 0, 0}, {}},
      {"empty", Bytes{}, {}},
  };
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, because the case before left a valid cache behind. A year of 0
    // selects the archive's time, so that only the content is at fault.
    WriteCache(c.content, c.time.year ? c.time : ArchiveTime());
    const auto db = Make();
    EXPECT_EQ(Text(db->GetJobCmd(WT("plain"))), WT("PLAIN"));
    EXPECT_EQ(db->GetJobCmd(WT("cached")), nullptr);
    EXPECT_EQ(CacheFile(), CacheContent(kCompiled, 3));
    EXPECT_EQ(LockedGetFileStamp(CachePath()), ArchiveTime());
  }
}

TEST_F(MediaTypeDBTest, ACacheThatCannotBeWrittenStillServes) {
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)});
  ASSERT_TRUE(LockedCreateDirectoryTree(CachePath()));  // a folder in the file's place
  const auto db = Make();
  // The table in memory answers both lookups although it could not be saved.
  EXPECT_EQ(Text(db->GetPdlCmd(WT("zeta"))), WT("MT=9"));
  EXPECT_EQ(Text(db->GetJobCmd(WT("plain"))), WT("PLAIN"));
}

// "common" alone would be legal; the second member makes the whole document fail. No cache file
// may remain, or the failure would pass for an empty table.
TEST_F(MediaTypeDBTest, AnIllegalDocumentAnswersNothingAndIsTriedAgain) {
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json",
                            R"({"common": {"plain": {"jobcmd": "PLAIN"}}, "more": {}})")});
  const auto db = Make();
  EXPECT_EQ(db->GetJobCmd(WT("plain")), nullptr);
  DWORD first = 0, second = 0;
  EXPECT_FALSE(db->GetLogId(WT("plain"), &first, &second));
  EXPECT_FALSE(LockedFileExists(CachePath()));

  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json", kDocument)},
               {2022, 2, 2, 2, 2, 2});
  // Asked of the same object that failed before, so a failed load is not final.
  EXPECT_EQ(Text(db->GetJobCmd(WT("plain"))), WT("PLAIN"));
}

TEST_F(MediaTypeDBTest, WithoutTheDocumentNothingIsFound) {
  WriteArchive({ArchiveFile("metadata/config/other.json", "{}")});
  EXPECT_EQ(Make()->GetJobCmd(WT("plain")), nullptr);
  // A single member other than "common" holds no table.
  WriteArchive({ArchiveFile("metadata/config/mediatype_information.json",
                            R"({"models": {"plain": {"jobcmd": "PLAIN"}}})")},
               {2022, 2, 2, 2, 2, 2});
  EXPECT_EQ(Make()->GetJobCmd(WT("plain")), nullptr);
  // Unlike an illegal document, this one compiles to a table without records, and that is cached
  // with a count of 0.
  EXPECT_EQ(CacheFile(), CacheContent({}, 0));
}

using MediaTypeDBFromFactory = testing::SampleCapsDBFixture;

TEST_F(MediaTypeDBFromFactory, ThePlatformFlagNeedsTheItemToReadTwo) {
  // The null needs its cast because all elements of the list must have one type.
  for (const WCHAR* value : {WT("2"), WT("3"), static_cast<const WCHAR*>(nullptr)}) {
    SCOPED_TRACE(value ? std::string(value, value + WStringView(value).size()) : "none");
    const std::unique_ptr<MetaData> metadata(
        MetaData::Create(config_, &lock_, printer_.get(), &options_, binder_.get()));
    ASSERT_TRUE(metadata);
    ASSERT_TRUE(metadata->GetCapsDB());
    // The item is set before the first GetMediaTypeDB() call, as the object made there is the one
    // later calls return. Without a value the item stays as the sample has it, and the flag must
    // be off.
    if (value) {
      ASSERT_TRUE(
          metadata->GetCapsDB()->SetItemCurrentValue(WT("controllerplatformtype"), value, 0));
    }
    MediaTypeDB* db = metadata->GetMediaTypeDB();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->platform(), value && WString(value) == WT("2"));
    EXPECT_EQ(metadata->GetMediaTypeDB(), db);
  }
}

}  // namespace
}  // namespace faxapi
