/*
 * Checks the settings text, its compressed import and the DriverSettings calls, first over a fake
 * database and then over an installed sample driver. The free functions are tested alone: a map
 * goes out as flat text, and a compressed blob comes in as text handed to the database. The
 * fixture builds settings over a FakeCapsDB that records what reaches it, so a test acts on the
 * settings and reads the effect from the database. A failure is either a false answer or a raised
 * FaxAPIError, which ErrorOf turns into a number to compare. The last three tests need their
 * set-up in order: machine, sample driver, printer, module, settings.
 */
#include "api/driver_settings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "api/fake_capsdb.h"
#include "core/compression.h"
#include "core/fax_api_error.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/personal_data.h"
#include "storage/json_helper.h"
#include "support/printers.h"
#include "support/sample_capsdb.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using testing::DriverSettingsOverFakes;
using testing::FakeCapsDB;
using Items = std::vector<std::pair<WString, std::optional<WString>>>;

// The error code that the call raises; -1 when it raises none.
template <typename Call>
int ErrorOf(Call&& call) {
  // Only FaxAPIError is turned into a code; an exception of another type passes through to the
  // test that made the call.
  try {
    call();
  } catch (const FaxAPIError& error) {
    return error.code();
  }
  return -1;
}

// EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a function
// that returns one. After a failure the caller still gets the blob as it stands.
std::vector<std::uint8_t> Compressed(const std::string& text) {
  std::vector<std::uint8_t> blob;
  EXPECT_TRUE(CompressData(text.data(), text.size(), &blob));
  return blob;
}

struct TextCase {
  const char* name;
  std::map<WString, WString> settings;
  WString text;
};

// Keys are ordered by UTF-16 code unit, not by code point: the surrogate pair starts with 0xD83D
// and so comes before 0xFFE0, although the character it encodes lies beyond U+FFFF. A slash is
// escaped as well, while control units without a short escape, such as 0x01, go out raw. An empty
// map gives an empty text, not "{}".
TEST(WriteSettingsText, SortsQuotesAndEscapesKeysAndValues) {
  const TextCase cases[] = {
      {"empty", {}, WT("")},
      {"one", {{WT("a"), WT("1")}}, WT("{\"a\":\"1\"}")},
      {"empty value", {{WT("a"), WT("")}}, WT("{\"a\":\"\"}")},
      // Unsigned code units: upper case before lower case, ASCII before everything else.
      {"order",
       {{WT("b"), WT("2")},
        {WT("a"), WT("1")},
        {WT("B"), WT("3")},
        {WT("\u00e9"), WT("4")},
        {WT("\uffe0"), WT("6")},
        {WT("\xd83d\xde00"), WT("5")}},
       WT("{\"B\":\"3\",\"a\":\"1\",\"b\":\"2\",\"\u00e9\":\"4\",\"\xd83d\xde00\":\"5\",")
           WT("\"\uffe0\":\"6\"}")},
      {"escapes",
       {{WT("v"), WT("q\"b\\s/x\bf\fn\nr\rt\t")}},
       WT("{\"v\":\"q\\\"b\\\\s\\/x\\bf\\fn\\nr\\rt\\t\"}")},
      {"other units unchanged",
       {{WT("v"), WT("\x01\x1f\u00fc\x7f")}},
       WT("{\"v\":\"\x01\x1f\u00fc\x7f\"}")},
      {"keys escaped too", {{WT("k\"/\\"), WT("v")}}, WT("{\"k\\\"\\/\\\\\":\"v\"}")},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteSettingsText(c.settings), c.text);
  }
}

// The bytes after the zero are an unfinished object, so a loader that read on would hand over a
// different text. The two UTF-8 bytes C3 A9 arrive as the single unit U+00E9.
TEST(ImportCompressedSettings, LoadsTheTextUpToItsFirstZeroByte) {
  FakeCapsDB database;
  static constexpr char kText[] = "{\"a\":\"\xc3\xa9\"}\0{\"b\"";
  // The length is given because a string built from the pointer alone would end at the embedded
  // zero. The array has 16 bytes: 10 of object, the zero, 4 more characters and the terminator,
  // which the -1 drops, so 15 are compressed.
  const auto blob = Compressed(std::string(kText, sizeof kText - 1));
  EXPECT_TRUE(ImportCompressedSettings(&database, blob.data(), blob.size()));
  EXPECT_EQ(database.multi_settings, std::vector<WString>{WT("{\"a\":\"\u00e9\"}")});
  // No database: nothing to load into, but the text was good.
  EXPECT_TRUE(ImportCompressedSettings(nullptr, blob.data(), blob.size()));
}

// Kept items are taken out of the text; a text that names none stays as stored, and one that is
// no JSON object loads nothing while items are kept.
TEST(ImportCompressedSettings, LeavesTheKeptItems) {
  // Names are matched after decoding: the second one is stored as the bytes C3 A9 and still has to
  // match.
  const std::set<WString> kept = {WT("usercode"), WT("\u00e9")};
  // The slash shows which path a text took. One that loses an item is written anew and its "\/"
  // comes out as "/", while one that loses none keeps its "\/" because the stored text is passed
  // on untouched.
  const struct {
    const char* name;
    std::string stored;
    std::vector<WString> loaded;
  } cases[] = {
      {"kept items",
       "{\"usercode\":\"9999\",\"userid\":\"u \\/ 1\",\"\xc3\xa9\":\"x\"}",
       {WT("{\"userid\":\"u / 1\"}")}},
      {"none kept", "{\"userid\":\"u\\/1\"}", {WT("{\"userid\":\"u\\/1\"}")}},
      {"no object", "{\"usercode\":\"9999\"", {}},
      {"only kept items", "{\"usercode\":\"9999\"}", {WT("{}")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCapsDB database;
    const auto blob = Compressed(c.stored);
    // True holds for the unfinished object too: the blob did decompress, and only the empty list
    // of loaded texts shows that nothing was taken from it.
    EXPECT_TRUE(ImportCompressedSettings(&database, blob.data(), blob.size(), kept));
    EXPECT_EQ(database.multi_settings, c.loaded);
  }
}

TEST(ImportCompressedSettings, RefusesWhatDoesNotDecompressAndSkipsAnEmptyText) {
  FakeCapsDB database;
  // The first four bytes state the length of the text, lowest byte first, so 5 here; the bytes 1,
  // 2, 3 after them are no zlib stream.
  const std::vector<std::uint8_t> junk = {5, 0, 0, 0, 1, 2, 3};
  EXPECT_FALSE(ImportCompressedSettings(&database, junk.data(), junk.size()));
  EXPECT_FALSE(ImportCompressedSettings(&database, nullptr, 0));
  // A stated length of 0 with an empty stream inflates to nothing.
  std::vector<std::uint8_t> empty(4 + 16);
  // On entry this is the room after the length field, on return the number of bytes written. The
  // resize then cuts the unused tail: a stream of 8 bytes leaves a blob of 12.
  uLongf size = 16;
  ASSERT_EQ(compress(empty.data() + 4, &size, nullptr, 0), Z_OK);
  empty.resize(4 + size);
  EXPECT_TRUE(ImportCompressedSettings(&database, empty.data(), empty.size()));
  EXPECT_TRUE(database.multi_settings.empty());
}

// The starting items are out of order, and "none" is known to the database but has no value; many
// tests rely on that difference between an item without a value and an unknown item.
class DriverSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    ASSERT_NE(printer_, nullptr);
    Use(Items{
        {WT("b"), WT("2")}, {WT("a"), WT("1")}, {WT("none"), std::nullopt}, {WT("c"), WT("x/y")}});
  }
  // The settings go first, so that the count is taken after whatever their destruction gives back.
  // A test that ends without a database has nothing to count.
  void TearDown() override {
    settings_.reset();
    if (database_) {
      EXPECT_EQ(database_->outstanding, 0);
    }
  }

  // The old settings were built over the old database's raw pointer, so they are destroyed before
  // that database is replaced. Metadata counts start again with the new settings.
  void Use(Items items) {
    settings_.reset();
    database_ = std::make_unique<FakeCapsDB>(std::move(items));
    settings_ = std::make_unique<DriverSettingsOverFakes>(database_.get(), &lock_, printer_.get());
  }
  void UseNoDatabase() {
    settings_.reset();
    database_.reset();
    settings_ = std::make_unique<DriverSettingsOverFakes>(nullptr, &lock_, printer_.get());
  }

  // Declaration order matters: members are destroyed in reverse, so the settings go before the
  // database, printer and lock whose pointers they were given, and the machine goes last.
  testing::ScopedMachine machine_;
  ModuleLock lock_;
  std::unique_ptr<PrinterHandle> printer_;
  std::unique_ptr<FakeCapsDB> database_;
  std::unique_ptr<DriverSettingsOverFakes> settings_;
};

// A missing argument gives a null result, not an exception. The result is a raw pointer that the
// caller owns, hence the unique_ptr.
TEST_F(DriverSettingsTest, CreateNeedsModuleLockAndPrinter) {
  auto module = std::make_shared<testing::FakeDriverModule>();
  EXPECT_EQ(DriverSettings::Create(nullptr, &lock_, printer_.get()), nullptr);
  EXPECT_EQ(DriverSettings::Create(module, nullptr, printer_.get()), nullptr);
  EXPECT_EQ(DriverSettings::Create(module, &lock_, nullptr), nullptr);
  std::unique_ptr<DriverSettings> made(DriverSettings::Create(module, &lock_, printer_.get()));
  EXPECT_NE(made, nullptr);
}

TEST_F(DriverSettingsTest, TheMetadataIsMadeOnceWithTheSessionFlags) {
  WString value;
  EXPECT_TRUE(settings_->GetValue(WT("a"), value));
  EXPECT_TRUE(settings_->Exists(WT("b")));
  // Both calls above need the metadata, so counts of 1 show that the second call reused what the
  // first had made.
  EXPECT_EQ(settings_->bindings_made, 1);
  EXPECT_EQ(settings_->metadata_made, 1);
  EXPECT_EQ(settings_->option_flags, 46);
  EXPECT_EQ(settings_->metadata_module, reinterpret_cast<HMODULE>(0x10));
}

TEST_F(DriverSettingsTest, WhatCannotBeMadeIsBadAllocAndTriedAgain) {
  // Without a binding the metadata is not even attempted, which the count of 0 shows. Each later
  // step lifts one obstacle on the same settings object, so a failure must not be remembered.
  settings_->make_binding = false;
  EXPECT_EQ(ErrorOf([&] { settings_->EnsureMetaData(); }), FaxAPIError::kBadAlloc);
  EXPECT_EQ(settings_->metadata_made, 0);
  settings_->make_binding = true;
  settings_->make_metadata = false;
  std::string text;
  EXPECT_EQ(ErrorOf([&] { settings_->Export(text); }), FaxAPIError::kBadAlloc);
  settings_->make_metadata = true;
  EXPECT_TRUE(settings_->Export(text));
  // The binding made before the failure is kept.
  EXPECT_EQ(settings_->bindings_made, 1);
}

TEST_F(DriverSettingsTest, ExportWritesTheItemsWithValuesSortedInUtf8) {
  database_->Put(WT("d"), WT("\u00e9\""));
  // The old content must be replaced, not appended to. "none" is missing from the result because
  // it has no value.
  std::string text = "old";
  EXPECT_TRUE(settings_->Export(text));
  EXPECT_EQ(text, "{\"a\":\"1\",\"b\":\"2\",\"c\":\"x\\/y\",\"d\":\"\xc3\xa9\\\"\"}");
}

// Having items but no values is a success with an empty text, unlike having no items at all, which
// raises an error.
TEST_F(DriverSettingsTest, ExportOfItemsWithoutValuesIsEmpty) {
  Use(Items{{WT("a"), std::nullopt}, {WT("b"), std::nullopt}});
  std::string text = "old";
  EXPECT_TRUE(settings_->Export(text));
  EXPECT_EQ(text, "");
}

TEST_F(DriverSettingsTest, ExportAndResetWithoutItemsAreRefused) {
  std::string text;
  // An empty database and a missing one are answered alike, and a refused reset sends nothing to
  // the database.
  Use(Items{});
  EXPECT_EQ(ErrorOf([&] { settings_->Export(text); }), FaxAPIError::kGetFaxUIItem);
  EXPECT_EQ(ErrorOf([&] { settings_->ResetAll(); }), FaxAPIError::kGetFaxUIItem);
  EXPECT_TRUE(database_->resets.empty());
  UseNoDatabase();
  EXPECT_EQ(ErrorOf([&] { settings_->Export(text); }), FaxAPIError::kGetFaxUIItem);
  EXPECT_EQ(ErrorOf([&] { settings_->ResetAll(); }), FaxAPIError::kGetFaxUIItem);
}

TEST_F(DriverSettingsTest, ResetAllNamesEveryItemEscaped) {
  Use(Items{{WT("a:b"), WT("1")}, {WT("c;d"), std::nullopt}, {WT("e\\"), WT("2")}});
  EXPECT_TRUE(settings_->ResetAll());
  // Names are joined by ":" and the list ends in ";", so those characters are replaced inside a
  // name: ":" becomes a backslash and c, ";" a backslash and r, and a backslash is doubled. Thus
  // "a:b" is sent as a\cb. An item without a value is named too.
  EXPECT_EQ(database_->resets, std::vector<WString>{WT("a\\cb:c\\rd:e\\\\;")});
  EXPECT_EQ(database_->Current(WT("a:b")), std::nullopt);
}

TEST_F(DriverSettingsTest, SetValueSetsTheGivenValueWithFlagZero) {
  EXPECT_TRUE(settings_->SetValue(WT("none"), WT("v"), DriverSettings::kGivenValue));
  EXPECT_EQ(database_->Current(WT("none")), WT("v"));
  EXPECT_EQ(database_->set_flags, std::vector<INT>{0});
  // A value that is turned down and an item that does not exist raise the same error, and the old
  // value of "a" stays.
  EXPECT_EQ(ErrorOf([&] { settings_->SetValue(WT("a"), WT("refused"), 0); }), FaxAPIError::kSet);
  EXPECT_EQ(ErrorOf([&] { settings_->SetValue(WT("unknown"), WT("v"), 0); }), FaxAPIError::kSet);
  EXPECT_EQ(database_->Current(WT("a")), WT("1"));
}

TEST_F(DriverSettingsTest, AnEmptyKeyIsRefusedBeforeAnythingIsMade) {
  // The setter raises while the two readers answer false. As metadata is made on first need, the
  // count of 0 at the end proves that the key is checked before that.
  EXPECT_EQ(ErrorOf([&] { settings_->SetValue(WT(""), WT("v"), 0); }), FaxAPIError::kSet);
  WString value;
  EXPECT_FALSE(settings_->GetValue(WT(""), value));
  EXPECT_FALSE(settings_->Exists(WT("")));
  EXPECT_EQ(settings_->metadata_made, 0);
}

TEST_F(DriverSettingsTest, SetValueFromTheSourcesTakesTheDatabasesValue) {
  // The given value is ignored.
  EXPECT_TRUE(settings_->SetValue(WT("a"), WT("ignored"), DriverSettings::kValueFromSources));
  // The item is set to the value it already had, so only the recorded flag shows that a set took
  // place.
  EXPECT_EQ(database_->Current(WT("a")), WT("1"));
  EXPECT_EQ(database_->set_flags.size(), 1u);
  // No source knows an item without a value: nothing is set.
  EXPECT_EQ(ErrorOf([&] { settings_->SetValue(WT("none"), WT("v"), 1); }), FaxAPIError::kGet);
  EXPECT_EQ(database_->set_flags.size(), 1u);
}

TEST_F(DriverSettingsTest, WithoutADatabaseNothingIsSetOrFound) {
  UseNoDatabase();
  // With a given value there is nothing to set it on, and the answer is false; with a value from
  // the sources the lookup comes first and raises kGet.
  EXPECT_FALSE(settings_->SetValue(WT("a"), WT("v"), 0));
  EXPECT_EQ(ErrorOf([&] { settings_->SetValue(WT("a"), WT("v"), 1); }), FaxAPIError::kGet);
  WString value;
  EXPECT_FALSE(settings_->GetValue(WT("a"), value));
  EXPECT_FALSE(settings_->Exists(WT("a")));
}

TEST_F(DriverSettingsTest, GetValueAndExistsReleaseWhatTheyAreGiven) {
  WString value = WT("old");
  EXPECT_TRUE(settings_->GetValue(WT("c"), value));
  EXPECT_EQ(value, WT("x/y"));
  // A failed read leaves the caller's string as it was. Exists asks about the item and not its
  // value, so "none" is found although it cannot be read.
  EXPECT_FALSE(settings_->GetValue(WT("none"), value));
  EXPECT_EQ(value, WT("x/y"));
  EXPECT_TRUE(settings_->Exists(WT("none")));
  EXPECT_FALSE(settings_->Exists(WT("unknown")));
  EXPECT_EQ(database_->outstanding, 0);
}

TEST_F(DriverSettingsTest, NoDialogAndNoLanguageWithoutTheirStores) {
  // The fixture adds a printer but installs no sample driver, so both calls raise instead of
  // answering.
  bool confirmed = true;
  EXPECT_EQ(ErrorOf([&] { settings_->ShowUI(confirmed); }), FaxAPIError::kCallFaxUI);
  WString language;
  EXPECT_EQ(ErrorOf([&] { settings_->GetLanguage(language); }), FaxAPIError::kGet);
}

TEST_F(DriverSettingsTest, StoredDeviceSettingsThatDoNotDecodeChangeNothing) {
  // Nothing is stored yet at this point: a missing value is answered with false, just like one
  // that does not decode.
  EXPECT_FALSE(settings_->LoadDeviceSettings());
  // Stored settings that are not decoded are no compressed text either.
  const auto blob = Compressed("{\"a\":\"9\"}");
  RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
      .SetBinaryBuffer(WT("Device_Settings"), blob, kUiScope);
  EXPECT_FALSE(settings_->LoadDeviceSettings());
  EXPECT_TRUE(database_->multi_settings.empty());
  EXPECT_EQ(database_->Current(WT("a")), WT("1"));
}

// The real binding, wrapper and metadata accessor over the installed sample driver.
TEST(DriverSettingsOnTheSampleDriver, SetsExportsAndResetsTheModulesItems) {
  // Declared first so that it is destroyed last, after the settings, module and printer made on
  // it.
  testing::ScopedMachine machine;
  testing::InstallSampleDriver();
  ModuleLock lock;
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
  ASSERT_NE(printer, nullptr);
  auto module = std::make_shared<DriverModule>(nullptr, &lock, printer.get());
  std::unique_ptr<DriverSettings> settings(DriverSettings::Create(module, &lock, printer.get()));
  ASSERT_NE(settings, nullptr);

  std::string before;
  ASSERT_TRUE(settings->Export(before));
  EXPECT_EQ(before.front(), '{');
  EXPECT_TRUE(settings->Exists(WT("maxaddress")));
  EXPECT_FALSE(settings->Exists(WT("no such item")));
  EXPECT_TRUE(settings->SetValue(WT("enableemail"), WT("off"), DriverSettings::kGivenValue));
  // The refused value must leave the earlier "off" in place, which the read below confirms.
  EXPECT_EQ(ErrorOf([&] { settings->SetValue(WT("enableemail"), WT("maybe"), 0); }),
            FaxAPIError::kSet);
  WString value;
  ASSERT_TRUE(settings->GetValue(WT("enableemail"), value));
  EXPECT_EQ(value, WT("off"));
  std::string after;
  ASSERT_TRUE(settings->Export(after));
  EXPECT_NE(after.find("\"enableemail\":\"off\""), std::string::npos);
  EXPECT_NE(after, before);
  // The first export was taken before any change, so an equal text after the reset means that the
  // items are back at their initial values.
  EXPECT_TRUE(settings->ResetAll());
  ASSERT_TRUE(settings->Export(after));
  EXPECT_EQ(after, before);
  const SampleCDB_Counts counts = testing::InstalledCapsDBCounts();
  // Without this check the equalities below would also hold if nothing had been handed out.
  EXPECT_GT(counts.texts_handed_out, 0u);
  EXPECT_EQ(counts.texts_released, counts.texts_handed_out);
  EXPECT_EQ(counts.items_released, counts.items_handed_out);
  // The settings are dropped before the complaints are read, so that any caused by their
  // destruction are included.
  settings.reset();
  EXPECT_EQ(testing::CapsDBComplaints(), "");
}

// The dialog over the sample driver: the user's current job-code record is imported before the
// sample "uievent" plug-in confirms.
TEST(DriverSettingsOnTheSampleDriver, TheDialogStartsFromTheUsersJobCodeRecord) {
  testing::ScopedMachine machine;
  testing::InstallSampleDriver();
  ModuleLock lock;
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
  ASSERT_NE(printer, nullptr);
  auto module = std::make_shared<DriverModule>(nullptr, &lock, printer.get());
  std::unique_ptr<DriverSettings> settings(DriverSettings::Create(module, &lock, printer.get()));
  ASSERT_NE(settings, nullptr);

  bool confirmed = false;
  ASSERT_TRUE(settings->ShowUI(confirmed));  // no record yet: the current items
  EXPECT_TRUE(confirmed);
  WString value;
  ASSERT_TRUE(settings->GetValue(WT("coverletterprint"), value));
  EXPECT_EQ(value, WT("off"));

  // The record says "on" where the item has just been read as "off", so a later "on" can only come
  // from the import.
  const std::string text = R"({"coverletterprint":"on"})";
  std::vector<std::uint8_t> record;
  ASSERT_TRUE(CompressData(text.data(), text.size(), &record));
  // The translator and the options are passed on by pointer, and both are declared before the
  // personal data so that they outlive it.
  std::unique_ptr<JobCodeTranslator> translator(
      JobCodeTranslator::Create(module->GetConfigModule()));
  MetaDataOptions options;
  const std::unique_ptr<PersonalData> personal =
      PersonalData::Create(module->GetConfigModule(), &lock, translator.get(), &options,
                           printer->GetDriverName(), WT("TOLVA FAX"), printer->GetPrinterName());
  ASSERT_NE(personal, nullptr);
  ASSERT_TRUE(personal->SetCurrent(CallbackBuffer(record), WT("")));

  // Cleared again, as the first dialog left it true and would hide a second one that confirmed
  // nothing.
  confirmed = false;
  ASSERT_TRUE(settings->ShowUI(confirmed));
  EXPECT_TRUE(confirmed);
  ASSERT_TRUE(settings->GetValue(WT("coverletterprint"), value));
  EXPECT_EQ(value, WT("on"));
}

}  // namespace
}  // namespace faxapi

namespace faxapi {
namespace {

// The numbers are Windows language identifiers, 0x0411 for Japanese and 0x0409 for English. A null
// display language leaves the item untouched, so the UI language decides; the third row shows that
// the item wins when both are present.
TEST(DriverSettingsOnTheSampleDriver, TellsTheLanguageOfTheWordingStore) {
  for (const auto& [ui_language, display_language, language] :
       std::vector<std::tuple<unsigned, const WCHAR*, WString>>{
           {0x0411, nullptr, WT("japanese")},
           {0x0409, nullptr, WT("english")},
           {0x0411, WT("english"), WT("english")},
       }) {
    Json::Value machine_settings(Json::objectValue);
    machine_settings["ui_language"] = ui_language;
    // A new machine for each row, so that neither the UI language nor a display language set by
    // one row reaches the next.
    testing::ScopedMachine machine(machine_settings);
    testing::InstallSampleDriver();
    ModuleLock lock;
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
    auto module = std::make_shared<DriverModule>(nullptr, &lock, printer.get());
    std::unique_ptr<DriverSettings> settings(DriverSettings::Create(module, &lock, printer.get()));
    ASSERT_NE(settings, nullptr);
    // The language is chosen when the wording store is first asked for.
    if (display_language) {
      ASSERT_TRUE(
          settings->SetValue(WT("displaylanguage"), display_language, DriverSettings::kGivenValue));
    }
    // The old text must be overwritten, which shows that the answer really comes from the call.
    WString chosen = WT("old");
    EXPECT_TRUE(settings->GetLanguage(chosen));
    EXPECT_EQ(chosen, language);
  }
}

}  // namespace
}  // namespace faxapi
