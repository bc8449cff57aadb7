#include "capabilities/lang_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sample_driver.h"
#include "wording_fixture.h"

namespace faxapi {
namespace {

using testing::WordingTest;

// Entry names have a folder, either "common" or the model's name, and one document per language in
// it. The model folder has to match the name the capabilities database reports, otherwise the
// model document is not found.
constexpr char kCommonEnglish[] = "metadata/wording/common/english.json";
constexpr char kCommonJapanese[] = "metadata/wording/common/japanese.json";
constexpr char kModelEnglish[] = "metadata/wording/TOLVA FX-3000/english.json";

// The "(&X)" form is looked for first and goes with its brackets. Only without one is the last
// bare "&" before a letter dropped, and the letter stays: "A&B&C" loses just its second mark,
// while "Fish & Chips" is unchanged because a space follows the "&".
TEST(RemoveAcceleratorMark, RemovesOnlyTheLastMark) {
  const std::pair<WString, WString> cases[] = {
      {WT("&File"), WT("File")},
      {WT("Save &As..."), WT("Save As...")},
      {WT("Print(&P)..."), WT("Print...")},
      {WT("A&B&C"), WT("A&BC")},
      {WT("Fish & Chips"), WT("Fish & Chips")},
      {WT("(&P) and &Q"), WT(" and &Q")},  // a bare mark is taken only when no "(&X)" is there
      {WT("&Q (&P)"), WT("&Q ")},
      {WT("(&\u00e9)"), WT("(&\u00e9)")},  // letters beyond ASCII are no marks
      {WT("a&"), WT("a&")},
      {WT("&"), WT("&")},
      {WT(""), WT("")},
      {WT("line\n&Next"), WT("line\nNext")},
  };
  // The raw text is added to the message because a failure would otherwise show the wrong result
  // but not which input gave it.
  for (const auto& [raw, finished] : cases) {
    EXPECT_EQ(LangDB::RemoveAcceleratorMark(raw), finished) << ::testing::PrintToString(raw);
  }
}

// The zero count of opens shows that the missing database is noticed before the opener is called.
TEST_F(WordingTest, CreateNeedsACapabilitiesDatabase) {
  EXPECT_EQ(LangDB::Create(nullptr, &lock_, printer_.get(), nullptr, Opener()), nullptr);
  EXPECT_EQ(archive_.opens, 0);
}

// An archive that cannot be opened does not make creation fail. Callers get a store whose answers
// are empty texts, for null keys and prefixes too.
TEST_F(WordingTest, WithoutAnArchiveTheStoreAnswersEmptyTexts) {
  archive_available_ = false;
  Load();
  ASSERT_TRUE(store_);
  EXPECT_EQ(WString(store_->GetLanguage()), WT(""));
  EXPECT_EQ(WString(store_->GetFallbackLanguage()), WT(""));
  EXPECT_EQ(Wording(WT("linkfoldername")), WT(""));
  EXPECT_EQ(WString(store_->GetLanguageList()), WT(""));
  EXPECT_EQ(Wording(nullptr), WT(""));
  EXPECT_EQ(WString(store_->GetWordingWithPrefix(nullptr, WT("k"), 0)), WT(""));
  EXPECT_TRUE(store_->CheckExtWordingPackage(nullptr));  // no package: nothing to take over
  EXPECT_FALSE(store_->RebuildExtWording(WT("TOLVA FX-3000")));
}

// An English document alone does not make English the language. With no choice document there is
// no default either, so "linkfoldername" stays empty although the archive has a text for it.
TEST_F(WordingTest, WithoutAChoiceDocumentNoLanguageIsChosen) {
  archive_.entries.erase(testing::kChoiceEntry);
  archive_.entries[kCommonEnglish] = R"({"linkfoldername": "Link"})";
  Load();
  EXPECT_EQ(WString(store_->GetLanguage()), WT(""));
  EXPECT_EQ(Wording(WT("linkfoldername")), WT(""));
}

// One row of the table: the UI language, user name, choice document and displaylanguage value go
// in, and the last two fields are what the store has to report.
struct ChoiceCase {
  const char* name;
  unsigned ui_language;
  const char* user;
  const char* choice;
  // Without a value the item is left out of the database altogether, and the choice document
  // decides alone.
  std::optional<WString> display_language;
  WString language;
  WString fallback;
};

// A displaylanguage other than "system" is taken as it stands. Otherwise the list named by the
// mode is searched, and the default is used when nothing in it matches. The fallback is the
// document's default in each row, whatever language was chosen.
TEST(WordingChoice, ByModeListAndDisplayLanguage) {
  // "bob" matches all three entries. The first has an empty language, so the search goes on, takes
  // japanese and never gets to german.
  constexpr char kUsers[] = R"({
    "mode": "user", "default": "english",
    "users": [{"language": "", "login": ["bob"]},
              {"language": "japanese", "login": ["Bob", "bob"]},
              {"language": "german", "login": ["bob"]}]
  })";
  // The id is the same number as the UI language 0x0411 and differs only in its upper-case "X".
  // Comparing by value would choose japanese; comparing the texts leaves the default.
  constexpr char kUpperId[] = R"({
    "mode": "locale", "default": "english",
    "locales": [{"language": "japanese", "locale_id": ["0X0411"]}]
  })";
  // The id does match here, but the mode is neither "user" nor "locale", so the list is not looked
  // at.
  constexpr char kNormal[] = R"({
    "mode": "normal", "default": "english",
    "locales": [{"language": "japanese", "locale_id": ["0x0411"]}]
  })";
  const ChoiceCase cases[] = {
      {"locale list", 0x0411, "alice", testing::kLocaleChoice, std::nullopt, WT("japanese"),
       WT("english")},
      {"first entry of the list", 0x0809, "alice", testing::kLocaleChoice, std::nullopt,
       WT("english"), WT("english")},
      {"no entry: the default", 0x0407, "alice", testing::kLocaleChoice, std::nullopt,
       WT("english"), WT("english")},
      {"ids are compared exactly", 0x0411, "alice", kUpperId, std::nullopt, WT("english"),
       WT("english")},
      {"other modes choose no list", 0x0411, "alice", kNormal, std::nullopt, WT("english"),
       WT("english")},
      {"user list, an empty language does not end it", 0x0409, "bob", kUsers, std::nullopt,
       WT("japanese"), WT("english")},
      {"user names are compared exactly", 0x0409, "BOB", kUsers, std::nullopt, WT("english"),
       WT("english")},
      {"displaylanguage system", 0x0411, "alice", testing::kLocaleChoice, WT("system"),
       WT("japanese"), WT("english")},
      {"displaylanguage verbatim", 0x0411, "alice", testing::kLocaleChoice, WT("de"), WT("de"),
       WT("english")},
      {"displaylanguage is not trimmed", 0x0411, "alice", testing::kLocaleChoice, WT("system "),
       WT("system "), WT("english")},
      {"no default", 0x0407, "alice", R"({"mode": "locale"})", std::nullopt, WT(""), WT("")},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // UI language and user name belong to the machine, so each case sets up its own. It is
    // declared before the printer handle and the store and thus outlives both.
    testing::ScopedMachine machine(testing::MachineSettings(c.ui_language, c.user));
    testing::AddFaxPrinter(WT("Fax"));
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("Fax")));
    testing::WordingArchiveData archive;
    archive.entries[testing::kChoiceEntry] = c.choice;
    testing::WordingCapsDB caps_db;
    if (c.display_language) caps_db.values[WT("displaylanguage")] = *c.display_language;
    ModuleLock lock;
    // The last argument supplies the archive, which is why the module handle can be null.
    std::unique_ptr<LangDB> store(LangDB::Create(nullptr, &lock, printer.get(), &caps_db, [&] {
      return std::make_unique<testing::MemoryWordingArchive>(archive);
    }));
    ASSERT_TRUE(store);
    EXPECT_EQ(WString(store->GetLanguage()), c.language);
    EXPECT_EQ(WString(store->GetFallbackLanguage()), c.fallback);
    // The store has to be destroyed before the count is read, so that it has had its last chance
    // to give back what it took from the database.
    store.reset();
    EXPECT_EQ(caps_db.outstanding, 0);
  }
}

// The default comes first, then the locale languages in document order, each followed by a comma.
// Duplicates stay: english is the default and also an entry of the list.
TEST_F(WordingTest, LanguageListIsTheDefaultAndEveryLocaleLanguage) {
  Load();
  EXPECT_EQ(WString(store_->GetLanguageList()), WT("english,english,japanese,"));
  // Built once and kept.
  const int opens = archive_.opens;
  EXPECT_EQ(store_->GetLanguageList(), store_->GetLanguageList());
  EXPECT_EQ(archive_.opens, opens);
}

// Documents and items shared by the lookup tests, with keys picked so that each one shows a
// different rule.
class WordingLookup : public WordingTest {
 protected:
  void SetUp() override {
    // The literal needs its own delimiter: the text of "size" ends in a bracket followed by a
    // quote, which would close a plain raw string there.
    archive_.entries[kCommonEnglish] = R"json({
      "both": "common text",
      "a|b|": "one text for a and b",
      "x?": "an exact key",
      "line*": "any line",
      "line_g4": "the G4 line",
      "menu": "&File",
      "escaped": "tab\there \u00e9 \\x41",
      "duplex": "Duplex",
      "pdl_empty": "",
      "limits": "$min to $max",
      "size": "at most $max units ($max)",
      "nolimits": "$min to $max",
      "otherkind": "$min to $max",
      "overridden": "from the document",
      "number": 12
    })json";
    archive_.entries[kModelEnglish] = R"({"both": "model text", "model only": "M"})";
    // A record holds the kind, the lowest and highest value and the number of decimals. "range"
    // and "string" supply limits to the placeholders; "other" supplies none.
    caps_db_.items[WT("limits")] = {WT("range"), 10, 200, 0};
    caps_db_.items[WT("size")] = {WT("string"), 0, 32, 0};
    caps_db_.items[WT("otherkind")] = {WT("other")};
    Load();
  }
};

// Exact keys go before patterns: "line_g4" also matches "line*" but gets its own text, while
// "line_g3" has only the pattern. "?" is an ordinary character, so "xy" does not match "x?".
TEST_F(WordingLookup, FindsExactKeysAndPatterns) {
  // The last row is unescaped twice. JSON turns its doubled backslash into a single one, leaving
  // \x41 in the text, and the store then reads that as "A".
  const std::pair<const WCHAR*, WString> cases[] = {
      {WT("both"), WT("model text")},  // the model document wins
      {WT("model only"), WT("M")},
      {WT("a"), WT("one text for a and b")},
      {WT("b"), WT("one text for a and b")},
      {WT(""), WT("")},  // an empty last piece is dropped
      {WT("x?"), WT("an exact key")},
      {WT("xy"), WT("")},
      {WT("line_g3"), WT("any line")},
      {WT("LINE_G3"), WT("any line")},  // patterns match without case
      {WT("line_g4"), WT("the G4 line")},
      {WT("unknown"), WT("")},
      {WT("number"), WT("")},  // not a text
      {WT("pdl_empty"), WT("")},
      {WT("menu"), WT("File")},
      {WT("escaped"), WT("tab\there \u00e9 A")},
  };
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(Wording(key), text) << ::testing::PrintToString(WString(key));
  }
}

TEST_F(WordingLookup, FlagsSelectExactOnlyAndRawTexts) {
  EXPECT_EQ(Wording(WT("line_g3"), kWordingExactOnly), WT(""));
  EXPECT_EQ(Wording(WT("line_g4"), kWordingExactOnly), WT("the G4 line"));
  // The raw and finished forms are cached apart.
  for (int round = 0; round < 2; ++round) {
    // The second round asks for texts already kept. If both forms shared one slot, one of these
    // calls would get the other's text.
    EXPECT_EQ(Wording(WT("menu"), kWordingRaw), WT("&File"));
    EXPECT_EQ(Wording(WT("menu")), WT("File"));
  }
  EXPECT_EQ(Wording(WT("menu"), kWordingRaw | 0x10), WT("&File"));  // other bits are ignored
  EXPECT_EQ(store_->GetWording(WT("menu"), 0), store_->GetWording(WT("menu"), 0));
}

TEST_F(WordingLookup, PlaceholdersTakeTheItemsLimitsAtEveryLookup) {
  EXPECT_EQ(Wording(WT("limits")), WT("10 to 200"));
  EXPECT_EQ(Wording(WT("size")), WT("at most 32 units (32)"));
  EXPECT_EQ(Wording(WT("otherkind")), WT(" to "));         // a kind without limits
  EXPECT_EQ(Wording(WT("nolimits")), WT("$min to $max"));  // no item
  // The item changes after "limits" has been looked up once. The new numbers must appear, so the
  // text may be kept only with its placeholders still in it.
  caps_db_.items[WT("limits")] = {WT("range"), 15, 2500, 1};
  const int requests = caps_db_.item_requests;
  // With one decimal, 15 reads 1.5 and 2500 reads 250.0, the final zero included. The separator is
  // asked for, so the test does not depend on the locale.
  EXPECT_EQ(Wording(WT("limits")), WT("1") + WString(1, DecimalSeparator()) + WT("5 to 250") +
                                       WString(1, DecimalSeparator()) + WT("0"));
  EXPECT_EQ(caps_db_.item_requests, requests + 1);  // one record for both placeholders
}

TEST_F(WordingLookup, OverridesOfTheModuleAreTakenAsTheyAreAndKept) {
  // In a document's text the "&" and the escape would be processed and "$max" could be filled in.
  // An override keeps all three.
  caps_db_.display[{WT("overridden"), WT("")}] = WT("&Module \\n $max");
  EXPECT_EQ(Wording(WT("overridden")), WT("&Module \\n $max"));
  // Kept under the plain key only.
  EXPECT_EQ(Wording(WT("overridden"), kWordingRaw), WT("from the document"));
  caps_db_.display.clear();
  EXPECT_EQ(Wording(WT("overridden")), WT("&Module \\n $max"));
}

// The prefix and key joined by "_" are tried first, patterns included, and then the key alone. An
// entry with an empty text counts as not found, so "pdl_empty" leads on to "empty".
TEST_F(WordingLookup, PrefixedKeysFallBackToTheKey) {
  // A null result is made visible as "(null)", so an expected empty text also proves that the
  // pointer was not null.
  auto prefixed = [&](const WCHAR* prefix, const WCHAR* key) {
    const WCHAR* text = store_->GetWordingWithPrefix(prefix, key, 0);
    return WString(text ? text : WT("(null)"));
  };
  EXPECT_EQ(prefixed(WT("pdl"), WT("duplex")), WT("Duplex"));
  EXPECT_EQ(prefixed(WT("pdl"), WT("empty")),
            WT(""));  // neither "pdl_empty" nor "empty" has a text
  EXPECT_EQ(prefixed(WT("a|b"), WT("x")), WT(""));
  EXPECT_EQ(prefixed(WT("line"), WT("x")), WT("any line"));  // "line_x" matches "line*"
  // The same pair was answered by the plain key a moment ago. That answer must not hide an
  // override that turns up later.
  caps_db_.display[{WT("pdl"), WT("duplex")}] = WT("Two-sided");
  EXPECT_EQ(prefixed(WT("pdl"), WT("duplex")), WT("Two-sided"));
  EXPECT_EQ(prefixed(nullptr, WT("duplex")), WT(""));
  EXPECT_EQ(prefixed(WT("pdl"), nullptr), WT(""));
}

// Japanese has a model document but no common one, so the English common document stands in.
// "model" exists in both languages and comes from the Japanese text.
TEST_F(WordingTest, TheFallbackLanguageFillsWhatTheLanguageLacks) {
  caps_db_.values[WT("displaylanguage")] = WT("japanese");
  archive_.entries[kCommonEnglish] = R"({"common": "english common"})";
  archive_.entries[kModelEnglish] = R"({"model": "english model"})";
  archive_.entries["metadata/wording/TOLVA FX-3000/japanese.json"] = R"({"model": "japanese"})";
  Load();
  EXPECT_EQ(WString(store_->GetLanguage()), WT("japanese"));
  EXPECT_EQ(Wording(WT("model")), WT("japanese"));
  EXPECT_EQ(Wording(WT("common")), WT("english common"));

  // A new archive time passes the cache files by.
  archive_.entries.erase(kCommonEnglish);
  archive_.entries[kCommonJapanese] = "[1, 2]";  // no object: no keys, but loaded
  ++archive_.time.second;
  Load();
  EXPECT_EQ(Wording(WT("model")), WT("japanese"));
  EXPECT_EQ(Wording(WT("common")), WT(""));
  // Without any common document nothing is loaded, also not the model's texts.
  archive_.entries.erase(kCommonJapanese);
  caps_db_.model = WT("TOLVA FX-1000");
  ++archive_.time.second;
  Load();
  EXPECT_EQ(WString(store_->GetLanguage()), WT("japanese"));
  EXPECT_EQ(Wording(WT("model")), WT(""));
  EXPECT_EQ(Wording(WT("common")), WT(""));
}

TEST_F(WordingTest, ReloadsWhenTheModelChanges) {
  archive_.entries[kCommonEnglish] = R"({"name": "common"})";
  archive_.entries[kModelEnglish] = R"({"name": "FX-3000"})";
  archive_.entries["metadata/wording/TOLVA FX-1000/english.json"] = R"({"name": "FX-1000"})";
  Load();
  EXPECT_EQ(Wording(WT("name")), WT("FX-3000"));
  const int opens = archive_.opens;
  store_->ReloadIfModelChanged();
  EXPECT_EQ(archive_.opens, opens);
  caps_db_.model = WT("TOLVA FX-1000");
  // "name" was looked up under the old model, so this also checks that kept texts do not survive a
  // reload.
  store_->ReloadIfModelChanged();
  EXPECT_EQ(Wording(WT("name")), WT("FX-1000"));
  caps_db_.model.reset();
  store_->ReloadIfModelChanged();  // no model reported: nothing changes
  EXPECT_EQ(Wording(WT("name")), WT("FX-1000"));
}

// Each character unfit for a folder name becomes "_" and its hexadecimal code: "/" is 2F and ":"
// is 3A, which makes "A/B:C" into "A_2FB_3AC".
TEST_F(WordingTest, ModelNamesAreEscapedIntoTheirFolder) {
  caps_db_.model = WT("A/B:C");
  archive_.entries[kCommonEnglish] = R"({"name": "common"})";
  archive_.entries["metadata/wording/A_2FB_3AC/english.json"] = R"({"name": "escaped"})";
  Load();
  EXPECT_EQ(Wording(WT("name")), WT("escaped"));
}

}  // namespace
}  // namespace faxapi

namespace faxapi {
namespace {

TEST(WordingOnTheSampleDriver, ReadsTheDocumentsOfTheMetadataArchive) {
  testing::ScopedMachine machine(testing::MachineSettings(0x0411));
  testing::InstallSampleDriver();
  const HMODULE module = LoadLibraryW(testing::kSampleConfigModule);
  ASSERT_TRUE(module);
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
  ModuleLock lock;
  testing::WordingCapsDB caps_db;
  caps_db.items[WT("maxaddress")] = {WT("range"), 0, 1000, 0};
  auto text = [](LangDB& store, const WCHAR* key) { return WString(store.GetWording(key, 0)); };

  // No opener is passed here, so the store reads the archive that belongs to the module.
  std::unique_ptr<LangDB> japanese(LangDB::Create(module, &lock, printer.get(), &caps_db));
  ASSERT_TRUE(japanese);
  EXPECT_EQ(WString(japanese->GetLanguage()), WT("japanese"));
  EXPECT_EQ(WString(japanese->GetFallbackLanguage()), WT("english"));
  EXPECT_EQ(WString(japanese->GetLanguageList()), WT("english,english,japanese,"));
  EXPECT_EQ(text(*japanese, WT("fax_send")), WT("FX-3000 で送信"));
  EXPECT_EQ(text(*japanese, WT("maxaddress")), WT("宛先は 1000 件まで"));
  // English is the fallback, yet the key stays empty: the fallback replaces a document the
  // language lacks, not a single key missing from one it has.
  EXPECT_EQ(text(*japanese, WT("coverletter_from")), WT(""));  // only the English texts have it
  EXPECT_TRUE(std::filesystem::exists(machine.drive_c() / "ProgramData" / "TOLVA_DRV" /
                                      "TOLVA FAX Sample" / "_common" / "wording" / "TOLVA FX-3000" /
                                      "japanese" / "wordings.dat"));

  // Affects only the store created next; the Japanese one stays open beside it.
  caps_db.values[WT("displaylanguage")] = WT("english");
  std::unique_ptr<LangDB> english(LangDB::Create(module, &lock, printer.get(), &caps_db));
  EXPECT_EQ(text(*english, WT("fax_send")), WT("Send with the FX-3000"));
  EXPECT_EQ(text(*english, WT("maxaddress")), WT("Up to 1000 destinations"));
  EXPECT_EQ(text(*english, WT("enablelinetype_g4")), WT("G4 line of the FX-3000"));
  EXPECT_EQ(text(*english, WT("enablelinetype_g3")), WT("Line type"));
  EXPECT_EQ(text(*english, WT("coverletter_from")), WT("Cover letter"));
  EXPECT_EQ(text(*english, WT("linkfoldername")), WT("TOLVA FAX Link Folder"));
  // Both stores go before the count is checked and before the module they were created with is
  // unloaded.
  english.reset();
  japanese.reset();
  EXPECT_EQ(caps_db.outstanding, 0);
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
