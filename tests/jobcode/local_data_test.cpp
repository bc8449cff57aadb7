#include "jobcode/local_data.h"

#include <gtest/gtest.h>

#include "core/system_environment.h"
#include "core/wide_text.h"
#include "jobcode/local_data_fixture.h"

namespace faxapi {
namespace {

using testing::DatabasesOnly;

class LocalDataTest : public testing::LocalDataFixture {
 protected:
  std::shared_ptr<LocalData> Make() {
    auto data = std::dynamic_pointer_cast<LocalData>(
        LocalData::Create(module_, &module_lock_, printer_.get(), &metadata_));
    EXPECT_TRUE(data);
    return data;
  }
  WString CoverSheets(const WString& link_folder) const {
    return SystemEnvironment().GetCommonDocumentsFolder() + WT("\\") + link_folder +
           WT("\\CoverSheet");
  }
};

TEST_F(LocalDataTest, IsNotMadeWithoutEverythingItNeeds) {
  DatabasesOnly no_caps_db(nullptr, &lang_db_, &options_);
  DatabasesOnly no_lang_db(&caps_db_, nullptr, &options_);
  EXPECT_FALSE(LocalData::Create(nullptr, &module_lock_, printer_.get(), &metadata_));
  EXPECT_FALSE(LocalData::Create(module_, nullptr, printer_.get(), &metadata_));
  EXPECT_FALSE(LocalData::Create(module_, &module_lock_, nullptr, &metadata_));
  EXPECT_FALSE(LocalData::Create(module_, &module_lock_, printer_.get(), nullptr));
  EXPECT_FALSE(LocalData::Create(module_, &module_lock_, printer_.get(), &no_caps_db));
  EXPECT_FALSE(LocalData::Create(module_, &module_lock_, printer_.get(), &no_lang_db));
  EXPECT_TRUE(LocalData::Create(module_, &module_lock_, printer_.get(), &metadata_));

  // A printer without its directory name has no per-user folder.
  ASSERT_EQ(testing::RunMachineTool({"set-data", machine_.folder().string(), "TOLVA FAX",
                                     "common_scope::PrinterDirectoryName", "--sz", ""}),
            0);
  EXPECT_FALSE(LocalData::Create(module_, &module_lock_, printer_.get(), &metadata_));
}

TEST_F(LocalDataTest, CoverSheetDefaultsComeFromTheCommonDocumentsFolder) {
  caps_db_.Put(WT("coverletter_list"), WT(""));
  auto data = Make();
  const WString sheets = CoverSheets(WT("Links"));
  EXPECT_EQ(Get(*data, WT("coverletter_path")), sheets + WT("\\Sample1.fcp"));
  EXPECT_EQ(
      Get(*data, WT("coverletter_list")),
      sheets + WT("\\Sample1.fcp;") + sheets + WT("\\Sample2.fcp;") + sheets + WT("\\Sample3.fcp"));
  EXPECT_EQ(lang_db_.keys.front(), WT("linkfoldername"));
  EXPECT_FALSE(ReadDocument());
}

TEST_F(LocalDataTest, WithoutADatabaseListThereIsNoCoverSheetPath) {
  auto data = Make();
  EXPECT_FALSE(Get(*data, WT("coverletter_path")));
  EXPECT_EQ(Get(*data, WT("coverletter_list")), WT(""));
  EXPECT_FALSE(Get(*data, WT("addressbook_path")));
  EXPECT_FALSE(Get(*data, WT("coverletter_date")));
}

TEST_F(LocalDataTest, TheLinkFolderIsTheWordingAsItComes) {
  caps_db_.Put(WT("coverletter_list"), WT(""));
  const struct {
    std::optional<WString> wording;
    WString folder;
  } cases[] = {{std::nullopt, WT("linkfoldername")},
               {WT(""), WT("")},
               {WT("Verkn\u00fcpfungen"), WT("Verkn\u00fcpfungen")}};
  for (const auto& c : cases) {
    lang_db_.wording = c.wording;
    EXPECT_EQ(Get(*Make(), WT("coverletter_path")), CoverSheets(c.folder) + WT("\\Sample1.fcp"));
  }
}

TEST_F(LocalDataTest, ADatabaseListIsTakenPieceByPiece) {
  const struct {
    WString list, joined;
    std::optional<WString> first;
  } cases[] = {
      {WT("a.fcp;b.fcp;"), WT("a.fcp;b.fcp"), WT("a.fcp")},
      {WT(";b.fcp"), WT(";b.fcp"), WT("")},
      {WT("only.fcp"), WT("only.fcp"), WT("only.fcp")},
  };
  for (const auto& c : cases) {
    caps_db_.Put(WT("coverletter_list"), c.list);
    caps_db_.Put(WT("addressbook_list"), c.list);
    auto data = Make();
    EXPECT_EQ(Get(*data, WT("coverletter_list")), c.joined);
    EXPECT_EQ(Get(*data, WT("coverletter_path")), c.first);
    EXPECT_EQ(Get(*data, WT("addressbook_list")), c.joined);
    EXPECT_EQ(Get(*data, WT("addressbook_path")), c.first);
  }
}

TEST_F(LocalDataTest, TheAddressBookDefaultLiesInTheUsersDocuments) {
  caps_db_.Put(WT("addressbook_list"), WT(""));
  auto data = Make();
  const WString book =
      SystemEnvironment().GetDocumentsFolder() + WT("\\Links\\Address Book\\AddressBook.rfa");
  EXPECT_EQ(Get(*data, WT("addressbook_list")), book);
  EXPECT_EQ(Get(*data, WT("addressbook_path")), book);
}

TEST_F(LocalDataTest, StoredValuesWinUnlessEmpty) {
  caps_db_.Put(WT("coverletter_date"), WT("database date"));
  caps_db_.Put(WT("preview"), WT("off"));
  caps_db_.Put(WT("coverletter_list"), WT("db.fcp"));
  WriteDocument(R"({"coverletter_date":"mine","preview":"","coverletter_path":"C:\\my.fcp",)"
                R"("sendtype":7,"unlisted":"kept out"})");
  auto data = Make();
  EXPECT_EQ(Get(*data, WT("coverletter_date")), WT("mine"));
  EXPECT_EQ(Get(*data, WT("preview")), WT("off"));
  EXPECT_EQ(Get(*data, WT("coverletter_path")), WT("C:\\my.fcp"));
  // Not a text: as if absent.
  EXPECT_FALSE(Get(*data, WT("sendtype")));
  // Only the listed keys are read from the document.
  EXPECT_FALSE(Get(*data, WT("unlisted")));
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(LocalDataTest, TheDocumentIsReadOnceForTheObjectsLifetime) {
  WriteDocument(R"({"coverletter_date":"first"})");
  auto data = Make();
  EXPECT_EQ(Get(*data, WT("coverletter_date")), WT("first"));
  WriteDocument(R"({"coverletter_date":"second"})");
  EXPECT_EQ(Get(*data, WT("coverletter_date")), WT("first"));
  EXPECT_EQ(Get(*Make(), WT("coverletter_date")), WT("second"));
}

TEST_F(LocalDataTest, SetWritesTheWholeDocumentAndKeepsIt) {
  WriteDocument(R"({"coverletter_date":"2026","preview":"on"})");
  auto data = Make();
  EXPECT_FALSE(Get(*data, WT("not_listed")));
  ASSERT_TRUE(data->Set(WT("not_listed"), WT("caf\u00e9 \"x\"")));
  EXPECT_EQ(Get(*data, WT("not_listed")), WT("caf\u00e9 \"x\""));
  EXPECT_EQ(Get(*data, WT("preview")), WT("on"));

  const std::optional<std::string> written = ReadDocument();
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("\"not_listed\":\"caf\xc3\xa9 \\\"x\\\"\""), std::string::npos);
  EXPECT_NE(written->find("\"coverletter_date\":\"2026\""), std::string::npos);
  // Every listed key is written, the absent ones empty.
  EXPECT_NE(written->find("\"scheduledfax_hour24\":\"\""), std::string::npos);

  // A new object reads the listed keys back from the file.
  EXPECT_EQ(Get(*Make(), WT("coverletter_date")), WT("2026"));
}

// A key holding characters that JSON escapes keeps the document readable: every stored value
// comes back to the next object, and the key's own value to this one.
TEST_F(LocalDataTest, KeysThatNeedEscapesRoundTrip) {
  FAXAPI_STAND_IN_ONLY("its message-box log");
  for (const WString& key : {WString(WT("a\"b")), WString(WT("back\\slash")), WString(WT("sl/ash")),
                             WString(WT("tab\tand\nline"))}) {
    SCOPED_TRACE(WideToUtf8(key));
    WriteDocument(R"({"coverletter_date":"2026"})");
    auto data = Make();
    ASSERT_TRUE(data->Set(WT("preview"), WT("on")));
    ASSERT_TRUE(data->Set(key, WT("odd \"key\"")));
    EXPECT_EQ(Get(*data, key), WT("odd \"key\""));
    EXPECT_EQ(Get(*data, WT("preview")), WT("on"));

    auto next = Make();
    EXPECT_EQ(Get(*next, WT("coverletter_date")), WT("2026"));
    EXPECT_EQ(Get(*next, WT("preview")), WT("on"));
    EXPECT_TRUE(testing::MessageBoxes(machine_).empty());
  }
}

TEST_F(LocalDataTest, SetRefusesAnEmptyKeyAndWritesNothing) {
  auto data = Make();
  EXPECT_FALSE(data->Set(WT(""), WT("value")));
  EXPECT_FALSE(ReadDocument());
}

TEST_F(LocalDataTest, SetOfATextThatCannotBeStoredKeepsTheDocument) {
  WriteDocument(R"({"coverletter_date":"2026"})");
  auto data = Make();
  const WString lone_surrogate(1, WCHAR{0xD800});
  EXPECT_FALSE(data->Set(WT("coverletter_message_text"), lone_surrogate));
  EXPECT_EQ(ReadDocument(), R"({"coverletter_date":"2026"})");
  EXPECT_EQ(Get(*data, WT("coverletter_message_text")), std::nullopt);
}

TEST_F(LocalDataTest, SaveCurrentStoresTheDatabasesValuesWithoutDefaults) {
  caps_db_.Put(WT("preview"), WT("on"));
  caps_db_.Put(WT("coverletter_date"), WT("a/b"));
  caps_db_.Put(WT("coverletter_list"), WT(""));
  caps_db_.Put(WT("billingcode"), WT("not mine"));
  auto data = Make();
  ASSERT_TRUE(data->SaveCurrent());
  EXPECT_EQ(ReadDocument(), R"({"coverletter_date":"a\/b","coverletter_list":"","preview":"on"})");
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(LocalDataTest, ExportGivesEveryAnsweredKeyWithDefaults) {
  caps_db_.Put(WT("preview"), WT("on"));
  caps_db_.Put(WT("coverletter_list"), WT("x.fcp"));
  WriteDocument(R"({"coverletter_date":"mine"})");
  EXPECT_EQ(
      Make()->Export(),
      WT("{\"addressbook_list\":\"\",\"coverletter_date\":\"mine\",\"coverletter_list\":\"x.fcp\",")
          WT("\"coverletter_path\":\"x.fcp\",\"preview\":\"on\"}"));
}

TEST_F(LocalDataTest, ADocumentThatDoesNotParseGivesTheDefaults) {
  caps_db_.Put(WT("coverletter_date"), WT("database date"));
  WriteDocument("{\"coverletter_date\":");
  EXPECT_EQ(Get(*Make(), WT("coverletter_date")), WT("database date"));
  std::ifstream boxes(machine_.folder() / "message_boxes.log");
  std::string line;
  ASSERT_TRUE(std::getline(boxes, line));
  EXPECT_NE(line.find("JSON Syntax Error"), std::string::npos);
}

}  // namespace
}  // namespace faxapi
