#include "capabilities/lang_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sample_driver.h"
#include "wording_fixture.h"

namespace faxapi {
namespace {

using testing::WordingTest;

constexpr char kCommonEnglish[] = "metadata/wording/common/english.json";
constexpr char kCommonJapanese[] = "metadata/wording/common/japanese.json";
constexpr char kModelEnglish[] = "metadata/wording/TOLVA FX-3000/english.json";

TEST(RemoveAcceleratorMark, RemovesOnlyTheLastMark) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"&File", u"File"},
      {u"Save &As...", u"Save As..."},
      {u"Print(&P)...", u"Print..."},
      {u"A&B&C", u"A&BC"},
      {u"Fish & Chips", u"Fish & Chips"},
      {u"(&P) and &Q", u" and &Q"},  // a bare mark is taken only when no "(&X)" is there
      {u"&Q (&P)", u"&Q "},
      {u"(&\u00e9)", u"(&\u00e9)"},  // letters beyond ASCII are no marks
      {u"a&", u"a&"},
      {u"&", u"&"},
      {u"", u""},
      {u"line\n&Next", u"line\nNext"},
  };
  for (const auto& [raw, finished] : cases) {
    EXPECT_EQ(LangDB::RemoveAcceleratorMark(raw), finished) << ::testing::PrintToString(raw);
  }
}

TEST_F(WordingTest, CreateNeedsACapabilitiesDatabase) {
  EXPECT_EQ(LangDB::Create(nullptr, &lock_, printer_.get(), nullptr, Opener()), nullptr);
  EXPECT_EQ(archive_.opens, 0);
}

TEST_F(WordingTest, WithoutAnArchiveTheStoreAnswersEmptyTexts) {
  archive_available_ = false;
  Load();
  ASSERT_TRUE(store_);
  EXPECT_EQ(std::u16string(store_->GetLanguage()), u"");
  EXPECT_EQ(std::u16string(store_->GetFallbackLanguage()), u"");
  EXPECT_EQ(Wording(u"linkfoldername"), u"");
  EXPECT_EQ(std::u16string(store_->GetLanguageList()), u"");
  EXPECT_EQ(Wording(nullptr), u"");
  EXPECT_EQ(std::u16string(store_->GetWordingWithPrefix(nullptr, u"k", 0)), u"");
  EXPECT_TRUE(store_->CheckExtWordingPackage(nullptr));  // no package: nothing to take over
  EXPECT_FALSE(store_->RebuildExtWording(u"TOLVA FX-3000"));
}

TEST_F(WordingTest, WithoutAChoiceDocumentNoLanguageIsChosen) {
  archive_.entries.erase(testing::kChoiceEntry);
  archive_.entries[kCommonEnglish] = R"({"linkfoldername": "Link"})";
  Load();
  EXPECT_EQ(std::u16string(store_->GetLanguage()), u"");
  EXPECT_EQ(Wording(u"linkfoldername"), u"");
}

struct ChoiceCase {
  const char* name;
  unsigned ui_language;
  const char* user;
  const char* choice;
  std::optional<std::u16string> display_language;
  std::u16string language;
  std::u16string fallback;
};

TEST(WordingChoice, ByModeListAndDisplayLanguage) {
  constexpr char kUsers[] = R"({
    "mode": "user", "default": "english",
    "users": [{"language": "", "login": ["bob"]},
              {"language": "japanese", "login": ["Bob", "bob"]},
              {"language": "german", "login": ["bob"]}]
  })";
  constexpr char kUpperId[] = R"({
    "mode": "locale", "default": "english",
    "locales": [{"language": "japanese", "locale_id": ["0X0411"]}]
  })";
  constexpr char kNormal[] = R"({
    "mode": "normal", "default": "english",
    "locales": [{"language": "japanese", "locale_id": ["0x0411"]}]
  })";
  const ChoiceCase cases[] = {
      {"locale list", 0x0411, "alice", testing::kLocaleChoice, std::nullopt, u"japanese",
       u"english"},
      {"first entry of the list", 0x0809, "alice", testing::kLocaleChoice, std::nullopt, u"english",
       u"english"},
      {"no entry: the default", 0x0407, "alice", testing::kLocaleChoice, std::nullopt, u"english",
       u"english"},
      {"ids are compared exactly", 0x0411, "alice", kUpperId, std::nullopt, u"english", u"english"},
      {"other modes choose no list", 0x0411, "alice", kNormal, std::nullopt, u"english",
       u"english"},
      {"user list, an empty language does not end it", 0x0409, "bob", kUsers, std::nullopt,
       u"japanese", u"english"},
      {"user names are compared exactly", 0x0409, "BOB", kUsers, std::nullopt, u"english",
       u"english"},
      {"displaylanguage system", 0x0411, "alice", testing::kLocaleChoice, u"system", u"japanese",
       u"english"},
      {"displaylanguage verbatim", 0x0411, "alice", testing::kLocaleChoice, u"de", u"de",
       u"english"},
      {"displaylanguage is not trimmed", 0x0411, "alice", testing::kLocaleChoice, u"system ",
       u"system ", u"english"},
      {"no default", 0x0407, "alice", R"({"mode": "locale"})", std::nullopt, u"", u""},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedMachine machine(testing::MachineSettings(c.ui_language, c.user));
    testing::AddFaxPrinter(u"Fax");
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(u"Fax"));
    testing::WordingArchiveData archive;
    archive.entries[testing::kChoiceEntry] = c.choice;
    testing::WordingCapsDB caps_db;
    if (c.display_language) caps_db.values[u"displaylanguage"] = *c.display_language;
    ModuleLock lock;
    std::unique_ptr<LangDB> store(LangDB::Create(nullptr, &lock, printer.get(), &caps_db, [&] {
      return std::make_unique<testing::MemoryWordingArchive>(archive);
    }));
    ASSERT_TRUE(store);
    EXPECT_EQ(std::u16string(store->GetLanguage()), c.language);
    EXPECT_EQ(std::u16string(store->GetFallbackLanguage()), c.fallback);
    store.reset();
    EXPECT_EQ(caps_db.outstanding, 0);
  }
}

TEST_F(WordingTest, LanguageListIsTheDefaultAndEveryLocaleLanguage) {
  Load();
  EXPECT_EQ(std::u16string(store_->GetLanguageList()), u"english,english,japanese,");
  // Built once and kept.
  const int opens = archive_.opens;
  EXPECT_EQ(store_->GetLanguageList(), store_->GetLanguageList());
  EXPECT_EQ(archive_.opens, opens);
}

class WordingLookup : public WordingTest {
 protected:
  void SetUp() override {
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
    caps_db_.items[u"limits"] = {u"range", 10, 200, 0};
    caps_db_.items[u"size"] = {u"string", 0, 32, 0};
    caps_db_.items[u"otherkind"] = {u"other"};
    Load();
  }
};

TEST_F(WordingLookup, FindsExactKeysAndPatterns) {
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"both", u"model text"},  // the model document wins
      {u"model only", u"M"},
      {u"a", u"one text for a and b"},
      {u"b", u"one text for a and b"},
      {u"", u""},  // an empty last piece is dropped
      {u"x?", u"an exact key"},
      {u"xy", u""},
      {u"line_g3", u"any line"},
      {u"LINE_G3", u"any line"},  // patterns match without case
      {u"line_g4", u"the G4 line"},
      {u"unknown", u""},
      {u"number", u""},  // not a text
      {u"pdl_empty", u""},
      {u"menu", u"File"},
      {u"escaped", u"tab\there \u00e9 A"},
  };
  for (const auto& [key, text] : cases) {
    EXPECT_EQ(Wording(key), text) << ::testing::PrintToString(std::u16string(key));
  }
}

TEST_F(WordingLookup, FlagsSelectExactOnlyAndRawTexts) {
  EXPECT_EQ(Wording(u"line_g3", kWordingExactOnly), u"");
  EXPECT_EQ(Wording(u"line_g4", kWordingExactOnly), u"the G4 line");
  // The raw and finished forms are cached apart.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Wording(u"menu", kWordingRaw), u"&File");
    EXPECT_EQ(Wording(u"menu"), u"File");
  }
  EXPECT_EQ(Wording(u"menu", kWordingRaw | 0x10), u"&File");  // other bits are ignored
  EXPECT_EQ(store_->GetWording(u"menu", 0), store_->GetWording(u"menu", 0));
}

TEST_F(WordingLookup, PlaceholdersTakeTheItemsLimitsAtEveryLookup) {
  EXPECT_EQ(Wording(u"limits"), u"10 to 200");
  EXPECT_EQ(Wording(u"size"), u"at most 32 units (32)");
  EXPECT_EQ(Wording(u"otherkind"), u" to ");         // a kind without limits
  EXPECT_EQ(Wording(u"nolimits"), u"$min to $max");  // no item
  caps_db_.items[u"limits"] = {u"range", 15, 2500, 1};
  const int requests = caps_db_.item_requests;
  EXPECT_EQ(Wording(u"limits"), u"1" + std::u16string(1, DecimalSeparator()) + u"5 to 250" +
                                    std::u16string(1, DecimalSeparator()) + u"0");
  EXPECT_EQ(caps_db_.item_requests, requests + 1);  // one record for both placeholders
}

TEST_F(WordingLookup, OverridesOfTheModuleAreTakenAsTheyAreAndKept) {
  caps_db_.display[{u"overridden", u""}] = u"&Module \\n $max";
  EXPECT_EQ(Wording(u"overridden"), u"&Module \\n $max");
  // Kept under the plain key only.
  EXPECT_EQ(Wording(u"overridden", kWordingRaw), u"from the document");
  caps_db_.display.clear();
  EXPECT_EQ(Wording(u"overridden"), u"&Module \\n $max");
}

TEST_F(WordingLookup, PrefixedKeysFallBackToTheKey) {
  auto prefixed = [&](const char16_t* prefix, const char16_t* key) {
    const WCHAR* text = store_->GetWordingWithPrefix(prefix, key, 0);
    return std::u16string(text ? text : u"(null)");
  };
  EXPECT_EQ(prefixed(u"pdl", u"duplex"), u"Duplex");
  EXPECT_EQ(prefixed(u"pdl", u"empty"), u"");  // neither "pdl_empty" nor "empty" has a text
  EXPECT_EQ(prefixed(u"a|b", u"x"), u"");
  EXPECT_EQ(prefixed(u"line", u"x"), u"any line");  // "line_x" matches "line*"
  caps_db_.display[{u"pdl", u"duplex"}] = u"Two-sided";
  EXPECT_EQ(prefixed(u"pdl", u"duplex"), u"Two-sided");
  EXPECT_EQ(prefixed(nullptr, u"duplex"), u"");
  EXPECT_EQ(prefixed(u"pdl", nullptr), u"");
}

TEST_F(WordingTest, TheFallbackLanguageFillsWhatTheLanguageLacks) {
  caps_db_.values[u"displaylanguage"] = u"japanese";
  archive_.entries[kCommonEnglish] = R"({"common": "english common"})";
  archive_.entries[kModelEnglish] = R"({"model": "english model"})";
  archive_.entries["metadata/wording/TOLVA FX-3000/japanese.json"] = R"({"model": "japanese"})";
  Load();
  EXPECT_EQ(std::u16string(store_->GetLanguage()), u"japanese");
  EXPECT_EQ(Wording(u"model"), u"japanese");
  EXPECT_EQ(Wording(u"common"), u"english common");

  // A new archive time passes the cache files by.
  archive_.entries.erase(kCommonEnglish);
  archive_.entries[kCommonJapanese] = "[1, 2]";  // no object: no keys, but loaded
  ++archive_.time.second;
  Load();
  EXPECT_EQ(Wording(u"model"), u"japanese");
  EXPECT_EQ(Wording(u"common"), u"");
  // Without any common document nothing is loaded, also not the model's texts.
  archive_.entries.erase(kCommonJapanese);
  caps_db_.model = u"TOLVA FX-1000";
  ++archive_.time.second;
  Load();
  EXPECT_EQ(std::u16string(store_->GetLanguage()), u"japanese");
  EXPECT_EQ(Wording(u"model"), u"");
  EXPECT_EQ(Wording(u"common"), u"");
}

TEST_F(WordingTest, ReloadsWhenTheModelChanges) {
  archive_.entries[kCommonEnglish] = R"({"name": "common"})";
  archive_.entries[kModelEnglish] = R"({"name": "FX-3000"})";
  archive_.entries["metadata/wording/TOLVA FX-1000/english.json"] = R"({"name": "FX-1000"})";
  Load();
  EXPECT_EQ(Wording(u"name"), u"FX-3000");
  const int opens = archive_.opens;
  store_->ReloadIfModelChanged();
  EXPECT_EQ(archive_.opens, opens);
  caps_db_.model = u"TOLVA FX-1000";
  store_->ReloadIfModelChanged();
  EXPECT_EQ(Wording(u"name"), u"FX-1000");
  caps_db_.model.reset();
  store_->ReloadIfModelChanged();  // no model reported: nothing changes
  EXPECT_EQ(Wording(u"name"), u"FX-1000");
}

TEST_F(WordingTest, ModelNamesAreEscapedIntoTheirFolder) {
  caps_db_.model = u"A/B:C";
  archive_.entries[kCommonEnglish] = R"({"name": "common"})";
  archive_.entries["metadata/wording/A_2FB_3AC/english.json"] = R"({"name": "escaped"})";
  Load();
  EXPECT_EQ(Wording(u"name"), u"escaped");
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
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(u"TOLVA FAX"));
  ModuleLock lock;
  testing::WordingCapsDB caps_db;
  caps_db.items[u"maxaddress"] = {u"range", 0, 1000, 0};
  auto text = [](LangDB& store, const char16_t* key) {
    return std::u16string(store.GetWording(key, 0));
  };

  std::unique_ptr<LangDB> japanese(LangDB::Create(module, &lock, printer.get(), &caps_db));
  ASSERT_TRUE(japanese);
  EXPECT_EQ(std::u16string(japanese->GetLanguage()), u"japanese");
  EXPECT_EQ(std::u16string(japanese->GetFallbackLanguage()), u"english");
  EXPECT_EQ(std::u16string(japanese->GetLanguageList()), u"english,english,japanese,");
  EXPECT_EQ(text(*japanese, u"fax_send"), u"FX-3000 で送信");
  EXPECT_EQ(text(*japanese, u"maxaddress"), u"宛先は 1000 件まで");
  EXPECT_EQ(text(*japanese, u"coverletter_from"), u"");  // only the English texts have it
  EXPECT_TRUE(std::filesystem::exists(machine.drive_c() / "ProgramData" / "TOLVA_DRV" /
                                      "TOLVA FAX Sample" / "_common" / "wording" / "TOLVA FX-3000" /
                                      "japanese" / "wordings.dat"));

  caps_db.values[u"displaylanguage"] = u"english";
  std::unique_ptr<LangDB> english(LangDB::Create(module, &lock, printer.get(), &caps_db));
  EXPECT_EQ(text(*english, u"fax_send"), u"Send with the FX-3000");
  EXPECT_EQ(text(*english, u"maxaddress"), u"Up to 1000 destinations");
  EXPECT_EQ(text(*english, u"enablelinetype_g4"), u"G4 line of the FX-3000");
  EXPECT_EQ(text(*english, u"enablelinetype_g3"), u"Line type");
  EXPECT_EQ(text(*english, u"coverletter_from"), u"Cover letter");
  EXPECT_EQ(text(*english, u"linkfoldername"), u"TOLVA FAX Link Folder");
  english.reset();
  japanese.reset();
  EXPECT_EQ(caps_db.outstanding, 0);
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
