#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capabilities/lang_db.h"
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
  std::u16string CacheContent(const std::u16string& name, bool keep_order = true) {
    StringHash table(keep_order);
    if (!StringHash::LoadCache(CacheFileRef(name, &lock_, nullptr, printer_.get()), &table,
                               archive_.time, u"")) {
      return u"(unreadable)";
    }
    std::u16string content;
    for (auto entry = table.Begin(); entry != table.End(); ++entry) {
      content += std::u16string(entry.key()) + u"=" + entry.value() + u";";
    }
    return content;
  }
};

TEST_F(WordingCache, TablesAreReadFromTheirFilesWhileTheArchiveKeepsItsTime) {
  Load();
  EXPECT_EQ(Wording(u"text"), u"first");
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kWordings)));
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kPatterns)));
  // Written in iteration order, read back in file order.
  EXPECT_EQ(CacheContent(u"wording\\TOLVA FX-3000\\english\\wordings.dat"),
            u"model=model text;text=first;");
  EXPECT_EQ(CacheContent(u"wording\\TOLVA FX-3000\\english\\wordings_wc.dat"), u"a*=A;ab*=AB;");

  archive_.entries[kCommonEnglish] = R"({"text": "second"})";
  Load();
  EXPECT_EQ(Wording(u"text"), u"first");
  ++archive_.time.second;
  Load();
  EXPECT_EQ(Wording(u"text"), u"second");
  EXPECT_EQ(Wording(u"model"), u"model text");
}

TEST_F(WordingCache, AWordingsFileWithoutItsPatternsFileIsCompletedFromTheDocuments) {
  Load();
  store_.reset();
  std::filesystem::remove(CacheFile(kPatterns));
  archive_.entries[kCommonEnglish] = R"({"text": "second", "new": "N", "a*": "A"})";
  Load();
  EXPECT_EQ(Wording(u"text"), u"first");  // kept from wordings.dat
  EXPECT_EQ(Wording(u"new"), u"N");
  EXPECT_EQ(Wording(u"abc"), u"A");
  EXPECT_TRUE(std::filesystem::exists(CacheFile(kPatterns)));
}

TEST_F(WordingCache, PatternOrderTurnsWithTheCacheFileUntilTheMemoKnowsTheKey) {
  Load();
  EXPECT_EQ(Wording(u"abc"), u"AB");  // from the documents: the last inserted pattern first
  store_.reset();
  // index.dat now holds abc -> ab*; without it the store read from wordings_wc.dat tries a* first.
  ASSERT_TRUE(std::filesystem::remove(CacheFile(kIndex)));
  Load();
  EXPECT_EQ(Wording(u"abc"), u"A");
  EXPECT_EQ(Wording(u"abd"), u"A");
  store_.reset();
  EXPECT_EQ(CacheContent(u"wording\\TOLVA FX-3000\\index.dat"), u"abc=a*;abd=a*;");
  Load();
  EXPECT_EQ(Wording(u"abd"), u"A");
}

TEST_F(WordingCache, StoresOfOneModelShareTheMemoAndTheLastOneWritesIt) {
  std::unique_ptr<LangDB> first(MakeStore());
  std::unique_ptr<LangDB> second(MakeStore());  // its patterns come from wordings_wc.dat
  EXPECT_EQ(std::u16string(first->GetWording(u"abc", 0)), u"AB");
  EXPECT_EQ(std::u16string(second->GetWording(u"xyz", 0)), u"");
  EXPECT_EQ(std::u16string(second->GetWording(u"abc", 0)), u"AB");  // as the memo says
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheFile(kIndex)));
  second.reset();
  EXPECT_EQ(CacheContent(u"wording\\TOLVA FX-3000\\index.dat"), u"abc=ab*;xyz=;");

  // Unchanged memos are not written again.
  std::filesystem::remove(CacheFile(kIndex));
  Load();
  EXPECT_EQ(Wording(u"text"), u"first");
  store_.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheFile(kIndex)));
}

TEST_F(WordingCache, AnotherLanguageUsesThePatternTheMemoHolds) {
  archive_.entries["metadata/wording/common/japanese.json"] = R"({"b*": "B"})";
  std::unique_ptr<LangDB> english(MakeStore());
  EXPECT_EQ(std::u16string(english->GetWording(u"abc", 0)), u"AB");
  caps_db_.values[u"displaylanguage"] = u"japanese";
  std::unique_ptr<LangDB> japanese(MakeStore());
  // The memo's ab* is not among its patterns, and it does not walk them itself.
  EXPECT_EQ(std::u16string(japanese->GetWording(u"abc", 0)), u"");
  EXPECT_EQ(std::u16string(japanese->GetWording(u"bcd", 0)), u"B");
}

TEST_F(WordingCache, NamesThatWouldLeaveTheirFolderGetNoCacheFiles) {
  caps_db_.model = u"..";
  archive_.entries["metadata/wording/../english.json"] = R"({"model": "dots"})";
  Load();
  EXPECT_EQ(Wording(u"text"), u"first");
  EXPECT_EQ(Wording(u"abc"), u"AB");
  store_.reset();
  caps_db_.model = u"TOLVA FX-3000";
  caps_db_.values[u"displaylanguage"] = u"..";
  Load();
  store_.reset();
  std::size_t files = 0;
  const auto common = CacheFile("");
  if (std::filesystem::exists(common)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(common)) {
      files += entry.is_regular_file();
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
