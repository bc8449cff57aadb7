#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/lang_db.h"
#include "core/compression.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "storage/string_hash.h"
#include "wording_fixture.h"

namespace faxapi {
namespace {

constexpr char kCommonEnglish[] = "metadata/wording/common/english.json";
constexpr char kModelEnglish[] = "metadata/wording/TOLVA FX-3000/english.json";
constexpr char kWordings[] = "wording/TOLVA FX-3000/english/wordings.dat";
constexpr char kPatterns[] = "wording/TOLVA FX-3000/english/wordings_wc.dat";
constexpr char kIndex[] = "wording/TOLVA FX-3000/index.dat";

class WordingCache : public testing::WordingTest {
 protected:
  WordingCache() {
    archive_.entries[kCommonEnglish] = R"({"text": "first", "a*": "A", "ab*": "AB"})";
    archive_.entries[kModelEnglish] = R"({"model": "model text"})";
  }

  // The pairs of a cache file in the order its table iterates, "key=value;" each.
  WString CacheContent(const WString& name, bool keep_order = true) {
    StringHash table(keep_order);
    if (!StringHash::LoadCache(CacheFileRef(name, &lock_, nullptr, printer_.get()), &table,
                               archive_.time, WT(""))) {
      return WT("(unreadable)");
    }
    WString content;
    for (auto entry = table.Begin(); entry != table.End(); ++entry) {
      content += WString(entry.key()) + WT("=") + entry.value() + WT(";");
    }
    return content;
  }
};

TEST_F(WordingCache, TablesAreReadFromTheirFilesWhileTheArchiveKeepsItsTime) {
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("first"));
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kWordings)));
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kPatterns)));
  // Written in iteration order, read back in file order.
  EXPECT_EQ(CacheContent(WT("wording\\TOLVA FX-3000\\english\\wordings.dat")),
            WT("model=model text;text=first;"));
  EXPECT_EQ(CacheContent(WT("wording\\TOLVA FX-3000\\english\\wordings_wc.dat")),
            WT("a*=A;ab*=AB;"));

  archive_.entries[kCommonEnglish] = R"({"text": "second"})";
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("first"));
  ++archive_.time.second;
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("second"));
  EXPECT_EQ(Wording(WT("model")), WT("model text"));
}

TEST_F(WordingCache, AWordingsFileWithoutItsPatternsFileIsCompletedFromTheDocuments) {
  Load();
  store_.reset();
  std::filesystem::remove(CacheFile(kPatterns));
  archive_.entries[kCommonEnglish] = R"({"text": "second", "new": "N", "a*": "A"})";
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("first"));  // kept from wordings.dat
  EXPECT_EQ(Wording(WT("new")), WT("N"));
  EXPECT_EQ(Wording(WT("abc")), WT("A"));
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kPatterns)));
}

TEST_F(WordingCache, PatternOrderTurnsWithTheCacheFileUntilTheMemoKnowsTheKey) {
  Load();
  EXPECT_EQ(Wording(WT("abc")), WT("AB"));  // from the documents: the last inserted pattern first
  store_.reset();
  // index.dat now holds abc -> ab*; without it the store read from wordings_wc.dat tries a* first.
  ASSERT_TRUE(std::filesystem::remove(CacheFile(kIndex)));
  Load();
  EXPECT_EQ(Wording(WT("abc")), WT("A"));
  EXPECT_EQ(Wording(WT("abd")), WT("A"));
  store_.reset();
  EXPECT_EQ(CacheContent(WT("wording\\TOLVA FX-3000\\index.dat")), WT("abc=a*;abd=a*;"));
  Load();
  EXPECT_EQ(Wording(WT("abd")), WT("A"));
}

TEST_F(WordingCache, StoresOfOneModelShareTheMemoAndTheLastOneWritesIt) {
  std::unique_ptr<LangDB> first(MakeStore());
  std::unique_ptr<LangDB> second(MakeStore());  // its patterns come from wordings_wc.dat
  EXPECT_EQ(WString(first->GetWording(WT("abc"), 0)), WT("AB"));
  EXPECT_EQ(WString(second->GetWording(WT("xyz"), 0)), WT(""));
  EXPECT_EQ(WString(second->GetWording(WT("abc"), 0)), WT("AB"));  // as the memo says
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheFile(kIndex)));
  second.reset();
  EXPECT_EQ(CacheContent(WT("wording\\TOLVA FX-3000\\index.dat")), WT("abc=ab*;xyz=;"));

  // Unchanged memos are not written again.
  std::filesystem::remove(CacheFile(kIndex));
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("first"));
  store_.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheFile(kIndex)));
}

TEST_F(WordingCache, AnotherLanguageUsesThePatternTheMemoHolds) {
  archive_.entries["metadata/wording/common/japanese.json"] = R"({"b*": "B"})";
  std::unique_ptr<LangDB> english(MakeStore());
  EXPECT_EQ(WString(english->GetWording(WT("abc"), 0)), WT("AB"));
  caps_db_.values[WT("displaylanguage")] = WT("japanese");
  std::unique_ptr<LangDB> japanese(MakeStore());
  // The memo's ab* is not among its patterns, and it does not walk them itself.
  EXPECT_EQ(WString(japanese->GetWording(WT("abc"), 0)), WT(""));
  EXPECT_EQ(WString(japanese->GetWording(WT("bcd"), 0)), WT("B"));
}

// The model's wording comes from the extended wording, whose version changes.
class WordingIndexVersion : public testing::WordingTest {
 protected:
  WordingIndexVersion() {
    caps_db_.model = WT("M1");
    archive_.entries[kCommonEnglish] = R"({"text": "common", "x*": "X"})";
  }
  void StoreExtendedWording(const std::string& version, const std::string& english) {
    const std::string text = R"({"model_name":"m1","english":)" + english + "}";
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(CompressData(text.data(), text.size(), &blob));
    RegistryAccess store(printer_.get(), &lock_, kPrinterDriverDataKey);
    ASSERT_TRUE(store.SetBinaryBuffer(WT("ExtModelWording"), blob, kUiScope));
    ASSERT_TRUE(
        store.SetString(WT("ExtModelWordingID"), Utf8ToWide(version) + WT("@m1"), kUiScope));
  }
};

// Resolutions belong to the version they were made under: under a new one the keys resolve to
// the new wording's patterns, whether the old ones come from index.dat or from a store of the
// old version that is still open.
TEST_F(WordingIndexVersion, ANewVersionResolvesKeysAnew) {
  StoreExtendedWording("1", R"({"ab*": "first"})");
  Load();
  EXPECT_EQ(Wording(WT("abc")), WT("first"));
  store_.reset();
  ASSERT_TRUE(std::filesystem::exists(CacheFile("wording/M1/index.dat")));
  StoreExtendedWording("2", R"({"abc*": "second"})");
  Load();
  EXPECT_EQ(Wording(WT("abc")), WT("second"));
  store_.reset();
  Load();
  EXPECT_EQ(Wording(WT("abc")), WT("second"));  // from the caches of this version
  store_.reset();

  StoreExtendedWording("3", R"({"ab*": "third"})");
  std::unique_ptr<LangDB> third(MakeStore());
  EXPECT_EQ(WString(third->GetWording(WT("abc"), 0)), WT("third"));
  StoreExtendedWording("4", R"({"abc*": "fourth"})");
  std::unique_ptr<LangDB> fourth(MakeStore());
  EXPECT_EQ(WString(fourth->GetWording(WT("abc"), 0)), WT("fourth"));
  EXPECT_EQ(WString(third->GetWording(WT("abd"), 0)), WT("third"));
  EXPECT_EQ(WString(fourth->GetWording(WT("abd"), 0)), WT(""));
}

TEST_F(WordingCache, NamesThatWouldLeaveTheirFolderGetNoCacheFiles) {
  caps_db_.model = WT("..");
  archive_.entries["metadata/wording/../english.json"] = R"({"model": "dots"})";
  Load();
  EXPECT_EQ(Wording(WT("text")), WT("first"));
  EXPECT_EQ(Wording(WT("abc")), WT("AB"));
  store_.reset();
  caps_db_.model = WT("TOLVA FX-3000");
  caps_db_.values[WT("displaylanguage")] = WT("..");
  Load();
  store_.reset();
  const auto common = CacheFile("");
  if (std::filesystem::exists(common)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(common)) {
      EXPECT_NE(entry.path().filename(), "wordings.dat") << entry.path();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(CacheFile("../wordings.dat")));
  EXPECT_FALSE(std::filesystem::exists(CacheFile("../../wordings.dat")));
  EXPECT_FALSE(std::filesystem::exists(CacheFile("wording/index.dat")));
  EXPECT_FALSE(std::filesystem::exists(CacheFile("index.dat")));
}

}  // namespace
}  // namespace faxapi
