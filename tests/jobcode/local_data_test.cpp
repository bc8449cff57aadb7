#include "jobcode/local_data.h"

#include <gtest/gtest.h>

#include "core/system_environment.h"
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
  std::u16string CoverSheets(const std::u16string& link_folder) const {
    return SystemEnvironment().GetCommonDocumentsFolder() + u"\\" + link_folder + u"\\CoverSheet";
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
  caps_db_.Put(u"coverletter_list", u"");
  auto data = Make();
  const std::u16string sheets = CoverSheets(u"Links");
  EXPECT_EQ(Get(*data, u"coverletter_path"), sheets + u"\\Sample1.fcp");
  EXPECT_EQ(Get(*data, u"coverletter_list"),
            sheets + u"\\Sample1.fcp;" + sheets + u"\\Sample2.fcp;" + sheets + u"\\Sample3.fcp");
  EXPECT_EQ(lang_db_.keys.front(), u"linkfoldername");
  EXPECT_FALSE(ReadDocument());
}

TEST_F(LocalDataTest, WithoutADatabaseListThereIsNoCoverSheetPath) {
  auto data = Make();
  EXPECT_FALSE(Get(*data, u"coverletter_path"));
  EXPECT_EQ(Get(*data, u"coverletter_list"), u"");
  EXPECT_FALSE(Get(*data, u"addressbook_path"));
  EXPECT_FALSE(Get(*data, u"coverletter_date"));
}

TEST_F(LocalDataTest, TheLinkFolderIsTheWordingAsItComes) {
  caps_db_.Put(u"coverletter_list", u"");
  const struct {
    std::optional<std::u16string> wording;
    std::u16string folder;
  } cases[] = {{std::nullopt, u"linkfoldername"},
               {u"", u""},
               {u"Verkn\u00fcpfungen", u"Verkn\u00fcpfungen"}};
  for (const auto& c : cases) {
    lang_db_.wording = c.wording;
    EXPECT_EQ(Get(*Make(), u"coverletter_path"), CoverSheets(c.folder) + u"\\Sample1.fcp");
  }
}

TEST_F(LocalDataTest, ADatabaseListIsTakenPieceByPiece) {
  const struct {
    std::u16string list, joined;
    std::optional<std::u16string> first;
  } cases[] = {
      {u"a.fcp;b.fcp;", u"a.fcp;b.fcp", u"a.fcp"},
      {u";b.fcp", u";b.fcp", u""},
      {u"only.fcp", u"only.fcp", u"only.fcp"},
  };
  for (const auto& c : cases) {
    caps_db_.Put(u"coverletter_list", c.list);
    caps_db_.Put(u"addressbook_list", c.list);
    auto data = Make();
    EXPECT_EQ(Get(*data, u"coverletter_list"), c.joined);
    EXPECT_EQ(Get(*data, u"coverletter_path"), c.first);
    EXPECT_EQ(Get(*data, u"addressbook_list"), c.joined);
    EXPECT_EQ(Get(*data, u"addressbook_path"), c.first);
  }
}

TEST_F(LocalDataTest, TheAddressBookDefaultLiesInTheUsersDocuments) {
  caps_db_.Put(u"addressbook_list", u"");
  auto data = Make();
  const std::u16string book =
      SystemEnvironment().GetDocumentsFolder() + u"\\Links\\Address Book\\AddressBook.rfa";
  EXPECT_EQ(Get(*data, u"addressbook_list"), book);
  EXPECT_EQ(Get(*data, u"addressbook_path"), book);
}

TEST_F(LocalDataTest, StoredValuesWinUnlessEmpty) {
  caps_db_.Put(u"coverletter_date", u"database date");
  caps_db_.Put(u"preview", u"off");
  caps_db_.Put(u"coverletter_list", u"db.fcp");
  WriteDocument(R"({"coverletter_date":"mine","preview":"","coverletter_path":"C:\\my.fcp",)"
                R"("sendtype":7,"unlisted":"kept out"})");
  auto data = Make();
  EXPECT_EQ(Get(*data, u"coverletter_date"), u"mine");
  EXPECT_EQ(Get(*data, u"preview"), u"off");
  EXPECT_EQ(Get(*data, u"coverletter_path"), u"C:\\my.fcp");
  // Not a text: as if absent.
  EXPECT_FALSE(Get(*data, u"sendtype"));
  // Only the listed keys are read from the document.
  EXPECT_FALSE(Get(*data, u"unlisted"));
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(LocalDataTest, TheDocumentIsReadOnceForTheObjectsLifetime) {
  WriteDocument(R"({"coverletter_date":"first"})");
  auto data = Make();
  EXPECT_EQ(Get(*data, u"coverletter_date"), u"first");
  WriteDocument(R"({"coverletter_date":"second"})");
  EXPECT_EQ(Get(*data, u"coverletter_date"), u"first");
  EXPECT_EQ(Get(*Make(), u"coverletter_date"), u"second");
}

TEST_F(LocalDataTest, SetWritesTheWholeDocumentAndKeepsIt) {
  WriteDocument(R"({"coverletter_date":"2026","preview":"on"})");
  auto data = Make();
  EXPECT_FALSE(Get(*data, u"not_listed"));
  ASSERT_TRUE(data->Set(u"not_listed", u"caf\u00e9 \"x\""));
  EXPECT_EQ(Get(*data, u"not_listed"), u"caf\u00e9 \"x\"");
  EXPECT_EQ(Get(*data, u"preview"), u"on");

  const std::optional<std::string> written = ReadDocument();
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("\"not_listed\":\"caf\xc3\xa9 \\\"x\\\"\""), std::string::npos);
  EXPECT_NE(written->find("\"coverletter_date\":\"2026\""), std::string::npos);
  // Every listed key is written, the absent ones empty.
  EXPECT_NE(written->find("\"scheduledfax_hour24\":\"\""), std::string::npos);

  // A new object reads the listed keys back from the file.
  EXPECT_EQ(Get(*Make(), u"coverletter_date"), u"2026");
}

TEST_F(LocalDataTest, SetRefusesAnEmptyKeyAndWritesNothing) {
  auto data = Make();
  EXPECT_FALSE(data->Set(u"", u"value"));
  EXPECT_FALSE(ReadDocument());
}

TEST_F(LocalDataTest, SetOfATextThatCannotBeStoredKeepsTheDocument) {
  WriteDocument(R"({"coverletter_date":"2026"})");
  auto data = Make();
  const std::u16string lone_surrogate(1, char16_t{0xD800});
  EXPECT_FALSE(data->Set(u"coverletter_message_text", lone_surrogate));
  EXPECT_EQ(ReadDocument(), R"({"coverletter_date":"2026"})");
  EXPECT_EQ(Get(*data, u"coverletter_message_text"), std::nullopt);
}

TEST_F(LocalDataTest, SaveCurrentStoresTheDatabasesValuesWithoutDefaults) {
  caps_db_.Put(u"preview", u"on");
  caps_db_.Put(u"coverletter_date", u"a/b");
  caps_db_.Put(u"coverletter_list", u"");
  caps_db_.Put(u"billingcode", u"not mine");
  auto data = Make();
  ASSERT_TRUE(data->SaveCurrent());
  EXPECT_EQ(ReadDocument(), R"({"coverletter_date":"a\/b","coverletter_list":"","preview":"on"})");
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(LocalDataTest, ExportGivesEveryAnsweredKeyWithDefaults) {
  caps_db_.Put(u"preview", u"on");
  caps_db_.Put(u"coverletter_list", u"x.fcp");
  WriteDocument(R"({"coverletter_date":"mine"})");
  EXPECT_EQ(
      Make()->Export(),
      u"{\"addressbook_list\":\"\",\"coverletter_date\":\"mine\",\"coverletter_list\":\"x.fcp\","
      u"\"coverletter_path\":\"x.fcp\",\"preview\":\"on\"}");
}

TEST_F(LocalDataTest, ADocumentThatDoesNotParseGivesTheDefaults) {
  caps_db_.Put(u"coverletter_date", u"database date");
  WriteDocument("{\"coverletter_date\":");
  EXPECT_EQ(Get(*Make(), u"coverletter_date"), u"database date");
  std::ifstream boxes(machine_.folder() / "message_boxes.log");
  std::string line;
  ASSERT_TRUE(std::getline(boxes, line));
  EXPECT_NE(line.find("JSON Syntax Error"), std::string::npos);
}

}  // namespace
}  // namespace faxapi
