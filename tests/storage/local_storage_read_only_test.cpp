/*
 * Covers the read-only layer, which serves documents from an archive with the help of an index
 * cached on disk. The first lookup loads the index from the cache file if its time equals the
 * archive's and its content holds up, and otherwise from the archive, after which the cache is
 * written anew. GetDocument parses an entry, lays extension documents over it and keeps the
 * result, while ReadEntry gives raw bytes. A layer keeps its index in memory, so the tests create
 * a new layer whenever a changed cache file or archive should be noticed.
 */
#include "storage/local_storage_read_only.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/module_ini.h"
#include "storage/serial_buffer.h"
#include "support/child_processes.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MessageBoxes;
using testing::ScopedMachine;
using ::testing::SizeIs;
using testing::TestArchiveEntry;
using testing::WriteTestArchive;

constexpr WCHAR kArchivePath[] = WT("C:\\Drivers\\tolvfxmd.cfz");
constexpr WCHAR kCommonFolder[] = WT("C:\\ProgramData\\TOLVA_DRV\\Sample\\_common\\");
// The cfz in the file name is the last argument that Layer() passes to Create; the folder is the
// common folder above.
constexpr WCHAR kIndexCache[] = WT("C:\\ProgramData\\TOLVA_DRV\\Sample\\_common\\cfz_index.dat");
// A fixed time, since the layer compares the cache file's stamp with the archive's to the second.
const DateTimeStamp kArchiveTime{2020, 6, 7, 8, 9, 10};

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The index cache file's content for the entries (key, position, number), as the layer writes it.
Bytes IndexCacheContent(
    const std::vector<std::tuple<WString, std::uint32_t, std::uint32_t>>& entries,
    std::uint64_t count) {
  // 64 bytes are just a start. The key metadata/config/stream_filter.json alone has 34 characters
  // of two bytes, 68 in all, so the buffer has to grow.
  SerialBuffer buffer;
  EXPECT_TRUE(buffer.Init(64));
  // The count is a parameter of its own so that tests can state one that does not fit the entries.
  buffer.WriteUInt64(count);
  for (const auto& [key, position, number] : entries) {
    buffer.WriteWideString(key.c_str());
    buffer.WriteUInt32(position);
    buffer.WriteUInt32(number);
  }
  // Finish has to come before Content() is taken. The BadChecksum case further down alters the
  // last byte of the finished result.
  EXPECT_TRUE(buffer.Finish());
  return Bytes(buffer.Content().begin(), buffer.Content().end());
}

class ReadOnlyLayerTest : public ::testing::Test {
 protected:
  // Five entries make an index of four, because the first two names differ only in case. The
  // others are a syntax error, a document with garbage after a NUL (3 + 1 + 7 = 11 characters,
  // hence the explicit length) and a document in the top folder.
  void SetUp() override {
    WriteArchive({ArchiveFile("Metadata/Config/Stream_Filter.json", R"({"filter": 1})"),
                  ArchiveFile("metadata/config/STREAM_FILTER.json", R"({"filter": 2})"),
                  ArchiveFile("metadata/config/bad.json", R"({"a": })"),
                  ArchiveFile("metadata/config/nul.json", std::string("[1]\0garbage", 11)),
                  ArchiveFile("top.json", "true")});
  }
  // Each archive gets the same time, so replacing one does not make an existing cache file look
  // old. The stamp has to follow the write, which sets a new time.
  void WriteArchive(const std::vector<TestArchiveEntry>& entries) {
    WriteTestArchive(machine_.drive_c() / "Drivers" / "tolvfxmd.cfz", entries);
    ASSERT_TRUE(LockedSetFileStamp(kArchivePath, kArchiveTime));
  }
  // Returns a new layer that has loaded nothing yet, so what carries over from an earlier layer is
  // the cache file alone.
  std::shared_ptr<LocalStorage::ReadOnly> Layer(std::vector<WString> extensions = {}) {
    auto layer = LocalStorage::ReadOnly::Create(kArchivePath, extensions, WT("C:\\unused\\"),
                                                kCommonFolder, WT("cfz"));
    EXPECT_TRUE(layer);
    return layer;
  }

  ScopedMachine machine_;
};

TEST_F(ReadOnlyLayerTest, FindsAnEntryUnderAnyWritingOfFolderAndName) {
  auto layer = Layer();
  Bytes bytes;
  for (const auto& [folder, name] : std::vector<std::pair<WString, WString>>{
           {WT("metadata/config"), WT("stream_filter.json")},
           {WT("Metadata\\Config"), WT("Stream_Filter")},
           {WT("METADATA\\CONFIG\\"), WT("STREAM_FILTER.JSON")},
           {WT("metadata/config/"), WT("stream_filter")}}) {
    // Cleared in each round, so that the text of the round before cannot pass for a new result.
    bytes.clear();
    EXPECT_TRUE(layer->ReadEntry(bytes, folder, name, WT("")));
    // Of the two names that differ only in case, the first one is the entry.
    EXPECT_EQ(TextOf(bytes), R"({"filter": 1})");
  }
  EXPECT_TRUE(layer->ReadEntry(bytes, WT(""), WT("top"), WT("")));
  EXPECT_EQ(TextOf(bytes), "true");
  // The index is keyed by lower-case names with forward slashes, and LookupKey brings folder and
  // name into that form.
  EXPECT_EQ(layer->LookupKey(WT("Metadata\\Config"), WT("Stream_Filter"), WT("")),
            layer->index().at(WT("metadata/config/stream_filter.json")));
  // The old content must not survive a failed read, or a caller that ignores the result would use
  // stale bytes.
  bytes = BytesOf("stale");
  EXPECT_FALSE(layer->ReadEntry(bytes, WT("metadata/config"), WT("missing"), WT("")));
  EXPECT_THAT(bytes, IsEmpty());
}

TEST_F(ReadOnlyLayerTest, WritesTheIndexCacheWithTheArchiveTime) {
  auto layer = Layer();
  // Creating a layer does not read the archive; this first lookup builds the index and writes the
  // cache.
  EXPECT_TRUE(layer->FindEntry(WT(""), WT("top"), WT("")));
  EXPECT_EQ(LockedGetFileStamp(kIndexCache), kArchiveTime);
  Bytes content;
  ASSERT_TRUE(LockedReadFile(kIndexCache, content));
  const ZipEntryIndex& index = layer->index();
  ASSERT_THAT(index, SizeIs(4));
  std::vector<std::tuple<WString, std::uint32_t, std::uint32_t>> expected;
  // The expected entries are listed in the index's own order, because the file is compared byte
  // for byte.
  for (const auto& [key, position] : index) {
    expected.emplace_back(key, position.directory_position, position.entry_number);
  }
  EXPECT_EQ(content, IndexCacheContent(expected, index.size()));
}

TEST_F(ReadOnlyLayerTest, TrustsAnIndexCacheOfTheArchivesTime) {
  // The position comes from a real index, so that the one entry in the hand-made cache points to
  // the right place.
  const ZipEntryPosition top = Layer()->FindEntry(WT(""), WT("top"), WT("")).value();
  // A cache that lists one entry is believed without a look at the archive.
  ASSERT_TRUE(LockedWriteFile(
      kIndexCache,
      IndexCacheContent({{WT("top.json"), top.directory_position, top.entry_number}}, 1)));
  // Without this stamp the cache would carry the time of its writing and be rebuilt.
  ASSERT_TRUE(LockedSetFileStamp(kIndexCache, kArchiveTime));
  auto layer = Layer();
  Bytes bytes;
  EXPECT_TRUE(layer->ReadEntry(bytes, WT(""), WT("top"), WT("")));
  EXPECT_EQ(TextOf(bytes), "true");
  // bad.json is in the archive but not in the cache. Not finding it, with an index of size 1,
  // shows that the cache was believed.
  EXPECT_FALSE(layer->ReadEntry(bytes, WT("metadata\\config"), WT("bad"), WT("")));
  EXPECT_THAT(layer->index(), SizeIs(1));
}

// An archive replaced within the second of the cache file's time, its entries in another order:
// a cached position that holds another entry makes the layer rebuild the index and the file.
TEST_F(ReadOnlyLayerTest, ACachedPositionOfAnotherEntryRebuildsTheIndex) {
  WriteArchive({ArchiveFile("a.json", R"("a")"), ArchiveFile("b.json", R"("b")")});
  Bytes bytes;
  // This read leaves a cache file in which a.json is the first entry and b.json the second.
  ASSERT_TRUE(Layer()->ReadEntry(bytes, WT(""), WT("a"), WT("")));
  // The entries swap places while the time stays the same, so the stamp cannot reveal the change.
  // The cached position of a.json now holds b.json, and the layer has to notice that the name
  // there differs.
  WriteArchive({ArchiveFile("b.json", R"("b")"), ArchiveFile("a.json", R"("a")")});
  auto layer = Layer();
  EXPECT_TRUE(layer->ReadEntry(bytes, WT(""), WT("a"), WT("")));
  EXPECT_EQ(TextOf(bytes), R"("a")");
  EXPECT_TRUE(layer->ReadEntry(bytes, WT(""), WT("b"), WT("")));
  EXPECT_EQ(TextOf(bytes), R"("b")");
  EXPECT_THAT(layer->index(), SizeIs(2));

  // A name the cache file gives a position that holds another entry is not found at all.
  const ZipEntryPosition a = layer->FindEntry(WT(""), WT("a"), WT("")).value();
  // Both names point at the entry of a.json, so neither fits what it finds there.
  ASSERT_TRUE(LockedWriteFile(
      kIndexCache, IndexCacheContent({{WT("renamed.json"), a.directory_position, a.entry_number},
                                      {WT("b.json"), a.directory_position, a.entry_number}},
                                     2)));
  ASSERT_TRUE(LockedSetFileStamp(kIndexCache, kArchiveTime));
  layer = Layer();
  EXPECT_FALSE(layer->ReadEntry(bytes, WT(""), WT("renamed"), WT("")));
  EXPECT_THAT(layer->index(), SizeIs(2));
  // The cache had given b.json the place of a.json, so reading "b" shows that the wrong position
  // was not used. The unnamed layer owns the document and lives until the end of this statement,
  // long enough for asString().
  EXPECT_EQ(Layer()->GetDocument(WT(""), WT("b"))->asString(), "b");
  EXPECT_EQ(LockedGetFileStamp(kIndexCache), kArchiveTime);
}

struct StaleCacheCase {
  const char* what;
  // Changes the cache content, its time or both in place before they are written.
  std::function<void(Bytes&, DateTimeStamp&)> spoil;
};

// Joins the parameter to the existing fixture, so the same archive and helpers are set up for each
// case.
class ReadOnlyStaleCacheTest : public ReadOnlyLayerTest,
                               public ::testing::WithParamInterface<StaleCacheCase> {};

TEST_P(ReadOnlyStaleCacheTest, RebuildsTheIndexCache) {
  const ZipEntryPosition top = Layer()->FindEntry(WT(""), WT("top"), WT("")).value();
  // Before it is spoiled the content is well formed and the time is the archive's, so each case
  // adds its own reason for refusal. The names are not in the archive, and there are two of them
  // where a rebuilt index has four.
  Bytes content = IndexCacheContent(
      {{WT("renamed.json"), top.directory_position, top.entry_number}, {WT("b"), 1, 2}}, 2);
  DateTimeStamp time = kArchiveTime;
  GetParam().spoil(content, time);
  ASSERT_TRUE(LockedWriteFile(kIndexCache, content));
  ASSERT_TRUE(LockedSetFileStamp(kIndexCache, time));

  auto layer = Layer();
  Bytes bytes;
  EXPECT_FALSE(layer->ReadEntry(bytes, WT(""), WT("renamed"), WT("")));
  EXPECT_TRUE(layer->ReadEntry(bytes, WT(""), WT("top"), WT("")));
  EXPECT_EQ(TextOf(bytes), "true");
  EXPECT_THAT(layer->index(), SizeIs(4));
  // Written anew, with the archive's time.
  EXPECT_EQ(LockedGetFileStamp(kIndexCache), kArchiveTime);
  ASSERT_TRUE(LockedReadFile(kIndexCache, bytes));
  // The file is loaded as a cache again and its leading count read, which shows that the new
  // content is whole and not just newly stamped.
  SerialBuffer buffer;
  std::uint64_t count = 0;
  ASSERT_TRUE(buffer.Load(bytes.data(), bytes.size()));
  ASSERT_TRUE(buffer.ReadUInt64(count));
  EXPECT_EQ(count, 4u);
}

// OneSecondOff moves the stamp from second 10 to 11, and a later time is refused just as any other
// difference. BadChecksum flips a single bit. CountZero is well formed but lists nothing, which is
// not taken as an answer, and Empty has not even a count to read.
INSTANTIATE_TEST_SUITE_P(
    Caches, ReadOnlyStaleCacheTest,
    ::testing::Values(
        StaleCacheCase{"OneSecondOff", [](Bytes&, DateTimeStamp& time) { time.second += 1; }},
        StaleCacheCase{"BadChecksum", [](Bytes& content, DateTimeStamp&) { content.back() ^= 1; }},
        StaleCacheCase{"CountZero",
                       [](Bytes& content, DateTimeStamp&) { content = IndexCacheContent({}, 0); }},
        StaleCacheCase{"ShortData",
                       [](Bytes& content, DateTimeStamp&) {
                         // States three entries but holds one, so reading runs out of data on the
                         // second.
                         content = IndexCacheContent({{WT("renamed.json"), 1, 2}}, 3);
                       }},
        StaleCacheCase{"HugeCount",
                       [](Bytes& content, DateTimeStamp&) {
                         // ~0ull is 18446744073709551615, the largest count there is. It must not
                         // lead to an allocation or a loop of that size.
                         content = IndexCacheContent({{WT("renamed.json"), 1, 2}}, ~0ull);
                       }},
        StaleCacheCase{"Empty", [](Bytes& content, DateTimeStamp&) { content.clear(); }}),
    [](const ::testing::TestParamInfo<StaleCacheCase>& info) { return info.param.what; });

TEST_F(ReadOnlyLayerTest, ParsesAndKeepsDocuments) {
  auto layer = Layer();
  // The layer owns the document and hands out a pointer, which is therefore no longer valid once
  // the layer is gone.
  const Json::Value* document = layer->GetDocument(WT("Metadata\\Config"), WT("stream_filter"));
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["filter"].asInt(), 1);
  // Text after a NUL byte is not part of the document.
  const Json::Value* nul = layer->GetDocument(WT("metadata/config"), WT("nul"));
  ASSERT_TRUE(nul);
  EXPECT_EQ(nul->size(), 1u);
  // Kept: the archive is not read again.
  fs::remove(machine_.drive_c() / "Drivers" / "tolvfxmd.cfz");
  // The same pointer comes back, so the document was neither parsed again nor copied.
  EXPECT_EQ(layer->GetDocument(WT("Metadata\\Config"), WT("stream_filter")), document);
  // top.json lies in the top folder, so asking for it in another folder finds nothing. A document
  // that is not found shows no message box, unlike one with a syntax error.
  EXPECT_FALSE(layer->GetDocument(WT("metadata/config"), WT("top")));
  EXPECT_FALSE(layer->GetDocument(WT(""), WT("")));
  EXPECT_THAT(MessageBoxes(machine_), IsEmpty());
}

TEST_F(ReadOnlyLayerTest, AnEmptyNameTouchesNothing) {
  auto layer = Layer();
  EXPECT_FALSE(layer->GetDocument(WT("metadata/config"), WT("")));
  // The empty name is refused before the index is loaded, so no cache file appears either.
  EXPECT_THAT(layer->index(), IsEmpty());
  EXPECT_FALSE(LockedFileExists(kIndexCache));
}

TEST_F(ReadOnlyLayerTest, ShowsEachParseErrorOfADocument) {
  auto layer = Layer();
  EXPECT_FALSE(layer->GetDocument(WT("metadata/config"), WT("bad")));
  // bad and bad.json mean the same entry, and still a second box appears: a failed parse is not
  // kept, so each request parses and complains again.
  EXPECT_FALSE(layer->GetDocument(WT("metadata/config"), WT("bad.json")));
  const std::vector<Json::Value> boxes = MessageBoxes(machine_);
  ASSERT_THAT(boxes, SizeIs(2));
  for (const Json::Value& box : boxes) {
    EXPECT_EQ(box["caption"].asString(), "JSON Syntax Error");
    EXPECT_EQ(box["type"].asUInt(), MB_TOPMOST | MB_ICONWARNING);
    // The box names the entry with backslashes, although archive names use forward slashes.
    EXPECT_THAT(box["text"].asString(), HasSubstr("metadata\\config\\bad.json\n\n* Line 1"));
  }
}

TEST_F(ReadOnlyLayerTest, LaysExtensionsOverTheBaseDocument) {
  WriteArchive({ArchiveFile("metadata/config/a.json", R"({"x": 1, "list": [1]})"),
                ArchiveFile("extension/one/metadata/config/a.json", R"({"y": 2, "list": [2]})"),
                ArchiveFile("extension/two/metadata/config/a.json", R"({"x": 3})"),
                ArchiveFile("extension/two/metadata/config/only.json", R"("two")"),
                ArchiveFile("extension/one/metadata/config/bad.json", "{"),
                ArchiveFile("metadata/config/bad.json", "{}")});
  auto layer = Layer({WT("one"), WT("two")});
  // Extensions are applied in the order given to Layer(). The base has x 1 and list [1]; one adds
  // y 2 and appends 2 to the list; two then replaces x with 3. The result is x 3, y 2 and a list
  // of two elements.
  const Json::Value* merged = layer->GetDocument(WT("metadata/config"), WT("a"));
  ASSERT_TRUE(merged);
  EXPECT_EQ((*merged)["x"].asInt(), 3);
  EXPECT_EQ((*merged)["y"].asInt(), 2);
  EXPECT_EQ((*merged)["list"].size(), 2u);
  // An extension can bring a document that has no base at all.
  const Json::Value* only = layer->GetDocument(WT("metadata/config"), WT("only"));
  ASSERT_TRUE(only);
  EXPECT_EQ(only->asString(), "two");

  Bytes bytes;
  // ReadEntry does not merge. An empty extension name gives the base entry if there is one, and a
  // named extension gives its own file.
  EXPECT_TRUE(layer->ReadEntry(bytes, WT("metadata/config"), WT("a"), WT("")));
  EXPECT_EQ(TextOf(bytes), R"({"x": 1, "list": [1]})");
  EXPECT_TRUE(layer->ReadEntry(bytes, WT("metadata/config"), WT("a"), WT("one")));
  EXPECT_EQ(TextOf(bytes), R"({"y": 2, "list": [2]})");
  // There is no base entry here, so the empty extension name falls through to the extensions and
  // finds the file of two.
  EXPECT_TRUE(layer->ReadEntry(bytes, WT("metadata/config"), WT("only"), WT("")));
  EXPECT_EQ(TextOf(bytes), R"("two")");
  // The base marker asks for the base alone and rules out that fallback, as does naming an
  // extension that lacks the file.
  EXPECT_FALSE(layer->ReadEntry(bytes, WT("metadata/config"), WT("only"),
                                LocalStorage::ReadOnly::kBaseMarker));
  EXPECT_FALSE(layer->ReadEntry(bytes, WT("metadata/config"), WT("only"), WT("one")));

  // The base document {} is fine, but a syntax error in one extension fails the whole document.
  // The single box names the extension's file.
  EXPECT_FALSE(layer->GetDocument(WT("metadata/config"), WT("bad")));
  const std::vector<Json::Value> boxes = MessageBoxes(machine_);
  ASSERT_THAT(boxes, SizeIs(1));
  EXPECT_THAT(boxes[0]["text"].asString(),
              HasSubstr("extension\\one\\metadata\\config\\bad.json\n\n"));
}

TEST_F(ReadOnlyLayerTest, WithoutAnArchiveEveryReadFails) {
  fs::remove(machine_.drive_c() / "Drivers" / "tolvfxmd.cfz");
  // First a path whose file is gone, then an empty path. In both cases Create still gives a layer,
  // so callers learn of the missing archive from their reads and not from a null layer.
  for (const WString& path : {WString(kArchivePath), WString()}) {
    auto layer =
        LocalStorage::ReadOnly::Create(path, {}, WT("C:\\unused\\"), kCommonFolder, WT("cfz"));
    ASSERT_TRUE(layer);
    Bytes bytes;
    EXPECT_FALSE(layer->ReadEntry(bytes, WT(""), WT("top"), WT("")));
    EXPECT_FALSE(layer->GetDocument(WT(""), WT("top")));
    EXPECT_THAT(layer->index(), IsEmpty());
    // An empty cache is written, and never trusted.
    ASSERT_TRUE(LockedReadFile(kIndexCache, bytes));
    EXPECT_EQ(bytes, IndexCacheContent({}, 0));
  }
  // Without an archive the time is a value-initialized stamp, not an error.
  EXPECT_EQ(LocalStorage::ReadOnly::Create(WT(""), {}, WT(""), kCommonFolder, WT("cfz"))
                ->GetArchiveTime(),
            DateTimeStamp{});
}

TEST_F(ReadOnlyLayerTest, ProcessesShareTheIndexCache) {
  // Every process builds, writes or trusts the cache while the others do the same.
  const std::vector<int> results = testing::RunInChildren(6, [&](int child) {
    for (int round = 0; round < 20; ++round) {
      // Child 0 removes the cache in rounds 0, 5, 10 and 15, so the others keep meeting a file
      // that is there, missing or just being written.
      if (child == 0 && round % 5 == 0) LockedDeleteFile(kIndexCache);
      auto layer = Layer();
      Bytes bytes;
      const Json::Value* document = layer->GetDocument(WT("metadata/config"), WT("stream_filter"));
      if (!layer || !layer->ReadEntry(bytes, WT(""), WT("top"), WT("")) ||
          TextOf(bytes) != "true" || !document || (*document)["filter"].asInt() != 1 ||
          layer->index().size() != 4) {
        return 1;
      }
    }
    return 0;
  });
  EXPECT_THAT(results, ::testing::Each(0));
  auto layer = Layer();
  // Child 0 may have deleted the file after the last write of the others. This lookup writes it
  // again if needed, so the check of the stamp does not depend on who finished last.
  EXPECT_TRUE(layer->FindEntry(WT(""), WT("top"), WT("")));
  EXPECT_EQ(LockedGetFileStamp(kIndexCache), kArchiveTime);
}

TEST(ReadOnlyLayer, ReadsTheSampleDriversMetadataArchive) {
  ScopedMachine machine;
  testing::InstallSampleDriver();
  HMODULE module = LoadLibraryW(testing::kSampleConfigModule);
  ASSERT_NE(module, nullptr);
  const WString archive = GetConfiguredFilePath(module, kMetadataArchive);
  // The module was needed just to find the archive's path, which is held in a string of its own by
  // now.
  FreeLibrary(module);
  auto layer = LocalStorage::ReadOnly::Create(archive, {}, WT(""), kCommonFolder, WT("cfz"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetArchiveTime(), LockedGetFileStamp(archive));
  const Json::Value* hooks = layer->GetDocument(WT("metadata/config"), WT("hookmodules"));
  ASSERT_TRUE(hooks);
  EXPECT_TRUE(hooks->isObject());
  const Json::Value* wording = layer->GetDocument(WT("metadata\\wording"), WT("wording"));
  ASSERT_TRUE(wording);
  EXPECT_EQ((*wording)["default"].asString(), "english");
  // A closing slash on the folder and a name with its extension work as well as the shorter forms
  // above.
  EXPECT_TRUE(
      layer->GetDocument(WT("metadata/config/"), WT("factory_default_public_devmode.json")));
  EXPECT_EQ(LockedGetFileStamp(kIndexCache), layer->GetArchiveTime());
}

TEST(DocumentNames, FolderFileNameAndCacheKey) {
  // Slashes become backslashes and the folder ends in exactly one. An empty folder stays empty, so
  // it does not turn into the root of a drive.
  EXPECT_EQ(NormalizeStorageFolder(WT("gui/config")), WT("gui\\config\\"));
  EXPECT_EQ(NormalizeStorageFolder(WT("gui\\config\\")), WT("gui\\config\\"));
  EXPECT_EQ(NormalizeStorageFolder(WT("")), WT(""));
  // .json is added when the name has no dot anywhere, so even the leading dot of .hidden keeps the
  // name as it is.
  EXPECT_EQ(MakeDocumentFileName(WT("localdata")), WT("localdata.json"));
  EXPECT_EQ(MakeDocumentFileName(WT("a.b")), WT("a.b"));
  EXPECT_EQ(MakeDocumentFileName(WT(".hidden")), WT(".hidden"));
  // The key puts a slash between folder and file name, although the normalized folder already ends
  // in a backslash.
  EXPECT_EQ(MakeDocumentCacheKey(WT("gui\\config\\"), WT("localdata")),
            WT("gui\\config\\/localdata.json"));
  EXPECT_EQ(
      LocalStorage::ReadOnly::MakeEntryKey(WT("Metadata\\Config"), WT("Stream_Filter"), WT("")),
      WT("metadata/config/stream_filter.json"));
  // The base marker does not become part of the key, so it gives the same key as an empty
  // extension name would.
  EXPECT_EQ(
      LocalStorage::ReadOnly::MakeEntryKey(WT(""), WT("Top"), LocalStorage::ReadOnly::kBaseMarker),
      WT("top.json"));
  // A real extension name is put in lower case and goes in front with the folder extension: Ext
  // and a/ with b.txt become extension/ext/a/b.txt.
  EXPECT_EQ(LocalStorage::ReadOnly::MakeEntryKey(WT("a/"), WT("b.txt"), WT("Ext")),
            WT("extension/ext/a/b.txt"));
}

}  // namespace
}  // namespace faxapi
