/*
 * Covers job-code blobs, which are compressed JSON objects, from both ends. StreamAccess opens a
 * blob, reads and sets its texts, and after a change puts the compressed document back into the
 * caller's bytes when it is destroyed. Serialize builds a blob from the capabilities database out
 * of the items that a stream filter assigns to jobcode. That filter comes from the metadata
 * archive and is cached in a file stamped with the archive's time, so the Serialize tests steer it
 * through the archive's content and time.
 */
#include "storage/job_code_blob.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capabilities/capsdb_items.h"
#include "core/compression.h"
#include "core/locked_file.h"
#include "core/module_ini.h"
#include "jobcode/local_data_fixture.h"
#include "storage/storage_folders.h"
#include "support/child_processes.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compresses the text as it stands, without parsing it, so that tests can also make blobs of
// broken JSON.
Bytes Blob(const std::string& text) {
  Bytes blob;
  EXPECT_TRUE(CompressData(text.data(), text.size(), &blob));
  return blob;
}
std::string TextOf(const Bytes& blob) {
  Bytes text;
  EXPECT_TRUE(DecompressData(blob.data(), blob.size(), &text));
  return std::string(text.begin(), text.end());
}

TEST(StreamAccess, OpensOnlyBlobsOfADocument) {
  testing::ScopedMachine machine;  // the parse error goes to its debugger log
  // The first four bytes state the length of the text; the compressed data without them must be
  // refused.
  Bytes zlib_only = Blob("{}");
  zlib_only.erase(zlib_only.begin(), zlib_only.begin() + 4);
  // A stated length that no stream of this size could give is refused without allocating it.
  Bytes overstated = Blob("{}");
  // The length is little-endian, so this byte turns the stated 2 into 0x7f000002, about 2.1
  // billion bytes.
  overstated[3] = 0x7f;
  // In turn: no bytes, a length with no data behind it, data that is no compressed stream, a text
  // that does not parse, and the two blobs spoiled above.
  Bytes cases[] = {{},        {1, 0, 0, 0}, {2, 0, 0, 0, 'x', 'y'}, Blob("not json"),
                   zlib_only, overstated};
  for (Bytes& blob : cases) {
    const Bytes before = blob;
    EXPECT_EQ(StreamAccess::Create(blob), nullptr) << blob.size();
    EXPECT_EQ(blob, before);
  }
}

TEST(StreamAccess, ReadsAndSetsTopLevelTexts) {
  Bytes blob = Blob(R"({"b":"two","a":"\u00e9","n":5,"o":{"x":"y"}})");
  {
    // The view writes to blob when it goes away, so this block has to end before blob is read
    // again below.
    const auto view = StreamAccess::Create(blob);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetString(WT("a")), WT("\u00e9"));
    // A number, an object, a missing name and an empty name all give an empty text, so callers
    // cannot tell them from a stored empty text.
    EXPECT_EQ(view->GetString(WT("n")), WT(""));
    EXPECT_EQ(view->GetString(WT("o")), WT(""));
    EXPECT_EQ(view->GetString(WT("missing")), WT(""));
    EXPECT_EQ(view->GetString(WT("")), WT(""));
    std::vector<WString> keys;
    EXPECT_TRUE(view->GetKeys(keys));
    // JsonCpp keeps members sorted by name, so a comes first although b was written first.
    EXPECT_EQ(keys, (std::vector<WString>{WT("a"), WT("b"), WT("n"), WT("o")}));

    EXPECT_FALSE(view->SetString(WT(""), WT("x")));
    EXPECT_TRUE(view->SetString(WT("b"), WT("zwei")));
    // SetString takes a dot as a step into an object, so p.q creates p with a member q. GetString
    // does not split names, which is why the same name reads as empty on the next line.
    EXPECT_TRUE(view->SetString(WT("p.q"), WT("nested")));
    EXPECT_EQ(view->GetString(WT("p.q")), WT(""));      // only top-level members are read
    EXPECT_FALSE(view->SetString(WT("n.m"), WT("x")));  // a number cannot hold a member
  }
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(TextOf(blob), document));
  EXPECT_EQ(document["b"].asString(), "zwei");
  EXPECT_EQ(document["p"]["q"].asString(), "nested");
  EXPECT_EQ(document["a"].asString(), "\xC3\xA9");
}

TEST(StreamAccess, WritesBackOnlyAfterAChange) {
  const std::string text = "{ \"a\" : \"1\" }";
  Bytes blob = Blob(text);
  const Bytes original = blob;
  {
    const auto view = StreamAccess::Create(blob);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetString(WT("a")), WT("1"));
  }
  // Reading must leave the blob as it is byte for byte.
  EXPECT_EQ(blob, original);
  {
    const auto view = StreamAccess::Create(blob);
    ASSERT_TRUE(view->SetString(WT("a"), WT("1")));  // the same text still rewrites
  }
  // The rewritten document is compact and ends in a line feed; the lost spaces show that the blob
  // was really written again.
  EXPECT_EQ(TextOf(blob), "{\"a\":\"1\"}\n");
}

TEST(Serialize, FillStreamFilterKeepsTheLastStreamOfAnItem) {
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(
      R"({"jobcode":["userid","",7,"both"],"devmode":["both","papersize"],"plugin":"userid"})",
      document));
  // JsonCpp walks the members by name: devmode, jobcode, plugin. The item both is first given to
  // devmode and then overwritten with jobcode. The empty text and the 7 are skipped, and plugin is
  // no array, so its userid does not count. That leaves three items: both, papersize and userid.
  StringHash filter(true);
  EXPECT_TRUE(Serialize::FillStreamFilter(document, filter));
  EXPECT_EQ(WString(filter.Find(WT("both"))), WT("jobcode"));
  EXPECT_EQ(WString(filter.Find(WT("papersize"))), WT("devmode"));
  EXPECT_EQ(WString(filter.Find(WT("userid"))), WT("jobcode"));
  EXPECT_EQ(filter.count(), 3u);

  StringHash empty(true);
  ASSERT_TRUE(Json::Reader().parse(R"({"jobcode":[],"devmode":{"a":"b"}})", document));
  // An empty array and a member that is no array yield no item, and a filter without items is a
  // failure.
  EXPECT_FALSE(Serialize::FillStreamFilter(document, empty));
}

// The sample driver's stream filter lists the job-code items; the database below is the fake.
class SerializeTest : public testing::LocalDataFixture {
 protected:
  // Each call makes a new Serialize, which takes its filter from the cache or the archive again.
  // The cache tests depend on that.
  std::unique_ptr<Serialize> Make() {
    return Serialize::Create(module_, &module_lock_, printer_.get(), &items_);
  }
  WString ArchivePath() const { return GetConfiguredFilePath(module_, kMetadataArchive); }
  WString CachePath() const {
    return MakeStorageFolderPath(printer_->GetDriverName(), WT("_common"), true) +
           WT("stream_filter.dat");
  }
  // Replaces the metadata archive with one holding this stream filter (none for nullopt) and
  // gives the archive file the time.
  void WriteArchive(const std::optional<std::string>& filter, const DateTimeStamp& time) {
    // This entry is always there, so with nullopt the archive is still a valid one that merely
    // lacks the filter.
    std::vector<testing::TestArchiveEntry> entries = {
        testing::ArchiveFile("metadata/config/hookmodules.json", "{}")};
    if (filter) {
      entries.push_back(testing::ArchiveFile("metadata/config/stream_filter.json", *filter));
    }
    testing::WriteTestArchive(testing::HostPath(ArchivePath()), entries);
    // The stamp comes last because writing the file changes its time.
    ASSERT_TRUE(LockedSetFileStamp(ArchivePath(), time));
  }
  CapsDBItems items_{caps_db_};
  // The text of the blob built over the fake database; empty when none is built.
  std::string BlobText(Serialize& serialize) {
    Bytes blob;
    // A failed build cannot be mistaken for a blob without values, since that one reads {}.
    return serialize.BuildJobCodeBlob(blob) ? TextOf(blob) : std::string();
  }
};

TEST_F(SerializeTest, CreateNeedsEveryArgument) {
  // One argument at a time is null while the others are good, so each refusal has a single cause.
  EXPECT_FALSE(Serialize::Create(nullptr, &module_lock_, printer_.get(), &items_));
  EXPECT_FALSE(Serialize::Create(module_, nullptr, printer_.get(), &items_));
  EXPECT_FALSE(Serialize::Create(module_, &module_lock_, nullptr, &items_));
  EXPECT_FALSE(Serialize::Create(module_, &module_lock_, printer_.get(), nullptr));
  EXPECT_TRUE(Make());
  // The filter is cached in the driver's common folder.
  const WString folder = MakeStorageFolderPath(printer_->GetDriverName(), WT("_common"), true);
  EXPECT_TRUE(std::filesystem::exists(testing::HostPath(folder + WT("stream_filter.dat"))));
  EXPECT_TRUE(Make());  // now from the cache
}

TEST_F(SerializeTest, BlobHoldsTheJobCodeItemsWithAValue) {
  caps_db_.Put(WT("papersize"), WT("A4"));
  caps_db_.Put(WT("userid"), WT("x"));
  // The item is selected by the filter but has no value, so it is left out of the blob.
  caps_db_.Put(WT("usercode"), std::nullopt);
  caps_db_.Put(WT("billingcode"), WT("say \"hi\"\\"));
  const auto serialize = Make();
  ASSERT_TRUE(serialize);
  Bytes blob;
  EXPECT_TRUE(serialize->BuildJobCodeBlob(blob));
  // papersize belongs to another stream and usercode has no value, so two of the four items
  // remain. Quotes and the backslash are escaped, and unlike a document rewritten by StreamAccess
  // this one has no line feed at its end.
  EXPECT_EQ(TextOf(blob), R"({"userid":"x","billingcode":"say \"hi\"\\"})");
  // Texts taken from the database have to be given back, or this count stays above zero.
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(SerializeTest, WithoutJobCodeItemsTheOutputStaysAsItWas) {
  caps_db_.Put(WT("papersize"), WT("A4"));
  const auto serialize = Make();
  ASSERT_TRUE(serialize);
  Bytes blob;
  // With no job-code item in the database nothing is selected, and then not even an empty object
  // is made.
  EXPECT_FALSE(serialize->BuildJobCodeBlob(blob));
  EXPECT_TRUE(blob.empty());
  // Selected items without any value give the empty object.
  caps_db_.Put(WT("userid"), std::nullopt);
  EXPECT_TRUE(serialize->BuildJobCodeBlob(blob));
  EXPECT_EQ(TextOf(blob), "{}");
}

TEST_F(SerializeTest, ACallersBytesAreNoBlobWhenNothingIsSelected) {
  caps_db_.Put(WT("papersize"), WT("A4"));
  const auto serialize = Make();
  ASSERT_TRUE(serialize);
  Bytes blob = {1, 2, 3};
  // The return value tells whether a blob was built, not the size of the output: these three bytes
  // are the caller's own.
  EXPECT_FALSE(serialize->BuildJobCodeBlob(blob));
  EXPECT_EQ(blob, (Bytes{1, 2, 3}));
}

TEST_F(SerializeTest, AFilterThatNamesNoItemMakesNothing) {
  const struct {
    const char* name;
    std::optional<std::string> filter;
  } cases[] = {
      {"no document", std::nullopt},
      {"not JSON", R"({"jobcode": [)"},
      {"not an object", R"(["jobcode"])"},
      {"no item names", R"({"jobcode": [1, "", null], "devmode": "a"})"},
  };
  // In the last case the array holds a number, an empty text and null, none of which names an
  // item, and devmode is no array. All cases can share one archive time because a failed Create
  // leaves no cache file that could answer for the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(c.filter, {2021, 3, 4, 5, 6, 7});
    EXPECT_FALSE(Make());
    EXPECT_FALSE(LockedFileExists(CachePath()));
  }
}

TEST_F(SerializeTest, TheCacheAnswersWhileTheArchivesTimeStaysTheSame) {
  caps_db_.Put(WT("a"), WT("1"));
  caps_db_.Put(WT("b"), WT("2"));
  const DateTimeStamp first{2021, 3, 4, 5, 6, 7};
  // At first a belongs to jobcode and b to no stream, so the blob holds a alone.
  WriteArchive(R"({"jobcode": ["a"]})", first);
  auto serialize = Make();
  ASSERT_TRUE(serialize);
  EXPECT_EQ(BlobText(*serialize), R"({"a":"1"})");
  EXPECT_EQ(LockedGetFileStamp(CachePath()), first);

  // The cache file stands in for the document while the time is the archive's.
  WriteArchive(std::nullopt, first);
  serialize = Make();
  ASSERT_TRUE(serialize);
  EXPECT_EQ(BlobText(*serialize), R"({"a":"1"})");

  const DateTimeStamp second{2022, 3, 4, 5, 6, 7};
  // The new time makes the cache stale. The filter is read again, a now belongs to devmode and b
  // to jobcode, and the blob changes from a to b.
  WriteArchive(R"({"devmode": ["a"], "jobcode": ["b"]})", second);
  serialize = Make();
  ASSERT_TRUE(serialize);
  EXPECT_EQ(BlobText(*serialize), R"({"b":"2"})");
  EXPECT_EQ(LockedGetFileStamp(CachePath()), second);

  // A newer archive without the document must fail and not fall back on the old cache.
  WriteArchive(std::nullopt, {2023, 1, 1, 0, 0, 0});
  EXPECT_FALSE(Make());
}

TEST_F(SerializeTest, ProcessesBuildingTheFilterAtOnceEachGetAllOfIt) {
  caps_db_.Put(WT("userid"), WT("u"));
  caps_db_.Put(WT("billingcode"), WT("b"));
  // The parent does not call Make first, so the children compete over the cache from the start.
  // They answer with codes, 1 for no Serialize and 2 for a wrong or partial blob, because an
  // EXPECT that fails in a child process does not reach the parent's result.
  const std::vector<int> results = testing::RunInChildren(4, [&](int) {
    for (int round = 0; round < 10; ++round) {
      const auto serialize = Make();
      if (!serialize) return 1;
      if (BlobText(*serialize) != R"({"userid":"u","billingcode":"b"})") return 2;
    }
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(4, 0));
  EXPECT_TRUE(LockedFileExists(CachePath()));
}

}  // namespace
}  // namespace faxapi
