#include "api/value_source_chain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/fake_capsdb.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/metadata.h"
#include "core/registry_helpers.h"
#include "jobcode/job_code_data.h"
#include "jobcode/job_code_store.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/local_data.h"
#include "jobcode/local_data_fixture.h"

namespace faxapi {
namespace {

// A capabilities database that knows current values only, and counts the texts it hands out.
class ValuesOnly : public CapsDBIF {
 public:
  void SetValueAccess(const CapsValueAccess*) override {}
  CDB_NameNode* GetExtendDLLFileNameList() override { return nullptr; }
  CDB_NameNode* GetFeatureNameList() override { return nullptr; }
  CDB_NameNode* GetOptionNameList() override { return nullptr; }
  CDB_NameNode* GetAttributeNameList() override { return nullptr; }
  WCHAR* GetItemCurrentValue(const WCHAR* name) override {
    const auto found = values.find(name);
    if (found == values.end()) return nullptr;
    ++outstanding;
    auto* text = new WCHAR[found->second.size() + 1];
    found->second.copy(text, found->second.size());
    text[found->second.size()] = 0;
    return text;
  }
  CDB_Item* GetItem(const WCHAR*) override { return nullptr; }
  WCHAR* GetDisplayString(const WCHAR*, const WCHAR*) override { return nullptr; }
  void* GetItemStaticInfo(const WCHAR*) override { return nullptr; }
  void* GetDataItemList(const WCHAR*) override { return nullptr; }
  void ReleaseStream(WCHAR* text) override {
    --outstanding;
    delete[] text;
  }
  void ReleaseList(void*) override {}
  void ReleaseStaticInfo(void*) override {}
  void ReleaseDataItemList(void*) override {}
  bool SetItemCurrentValue(const WCHAR*, const WCHAR*, INT) override { return false; }
  bool SetMultiItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetMultiItemCurrentValue(const WCHAR*) override { return false; }
  DWORD DoUpdateNow(bool) override { return 0; }
  const WCHAR* GetModelName() override { return WT(""); }
  bool Reconnect(const WCHAR*) override { return false; }
  bool UpdateExtPSZ(const WCHAR*) override { return false; }

  std::map<WString, WString> values;
  int outstanding = 0;
};

TEST(ValueSourceChain, EndsWithTheDatabasesCurrentValue) {
  ValuesOnly caps_db;
  caps_db.values[WT("coverletter_path")] = WT("C:\\sheets\\default.fcp");
  caps_db.values[WT("empty")] = WT("");
  testing::FakeMetaData metadata(&caps_db, nullptr);
  MetaDataOptions options;

  WString value = WT("old");
  EXPECT_TRUE(ValueSourceChain(nullptr, nullptr, nullptr, &options, &metadata,
                               WT("coverletter_path"), value));
  EXPECT_EQ(value, WT("C:\\sheets\\default.fcp"));
  EXPECT_TRUE(ValueSourceChain(nullptr, nullptr, nullptr, &options, &metadata, WT("empty"), value));
  EXPECT_EQ(value, WT(""));
  value = WT("old");
  EXPECT_FALSE(
      ValueSourceChain(nullptr, nullptr, nullptr, &options, &metadata, WT("unknown"), value));
  EXPECT_EQ(value, WT("old"));
  EXPECT_EQ(caps_db.outstanding, 0);

  testing::FakeMetaData no_database(nullptr, nullptr);
  EXPECT_FALSE(ValueSourceChain(nullptr, nullptr, nullptr, &options, &no_database,
                                WT("coverletter_path"), value));
  EXPECT_FALSE(ValueSourceChain(nullptr, nullptr, nullptr, &options, nullptr,
                                WT("coverletter_path"), value));
}

class ValueSourceChainTest : public testing::LocalDataFixture {
 protected:
  std::optional<WString> Ask(MetaDataIF* metadata, const WString& key) {
    WString value;
    if (!ValueSourceChain(module_, &module_lock_, printer_.get(), &options_, metadata, key,
                          value)) {
      return std::nullopt;
    }
    return value;
  }
};

TEST_F(ValueSourceChainTest, ThePerUserSettingsComeFirst) {
  caps_db_.Put(WT("coverletter_path"), WT("C:\\database.fcp"));
  caps_db_.Put(WT("coverletter_date"), WT("database date"));
  caps_db_.Put(WT("billingcode"), WT("1234"));
  WriteDocument(R"({"coverletter_path":"C:\\mine.fcp"})");
  EXPECT_EQ(Ask(&metadata_, WT("coverletter_path")), WT("C:\\mine.fcp"));
  // Nothing stored: the per-user default, which is the database's value.
  EXPECT_EQ(Ask(&metadata_, WT("coverletter_date")), WT("database date"));
  // Not a per-user key: the database answers.
  EXPECT_EQ(Ask(&metadata_, WT("billingcode")), WT("1234"));
  EXPECT_EQ(Ask(&metadata_, WT("unknown")), std::nullopt);
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(ValueSourceChainTest, WithoutThePerUserSettingsTheDatabaseAnswersAlone) {
  caps_db_.Put(WT("coverletter_path"), WT("C:\\database.fcp"));
  WriteDocument(R"({"coverletter_path":"C:\\mine.fcp"})");
  testing::DatabasesOnly no_wording(&caps_db_, nullptr, &options_);
  EXPECT_EQ(Ask(&no_wording, WT("coverletter_path")), WT("C:\\database.fcp"));

  WString value;
  EXPECT_EQ(ValueSourceChain(module_, &module_lock_, printer_.get(), nullptr, &metadata_,
                             WT("coverletter_path"), value),
            true);
  EXPECT_EQ(value, WT("C:\\database.fcp"));
}

TEST_F(ValueSourceChainTest, TheJobCodeSettingsComeSecond) {
  caps_db_.Put(WT("documentserver_filename"), WT("report.pdf"));
  caps_db_.Put(WT("userid"), WT("u1"));
  // The job-code settings never take the file name from anywhere.
  EXPECT_EQ(Ask(&metadata_, WT("documentserver_filename")), WT(""));
  EXPECT_EQ(Ask(&metadata_, WT("userid")), WT("u1"));
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(ValueSourceChainTest, SourcesAreBuiltWithTheUsersJobCodeStore) {
  const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(module_));
  std::unique_ptr<VeldaStorageIF> store;
  {
    const auto sources = BuildValueSources(module_, &module_lock_, printer_.get(), translator.get(),
                                           &options_, &metadata_, store);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<LocalData>(sources[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<JobCodeData>(sources[1]));
    ASSERT_TRUE(store);
  }
  // The store is the user's, for the printer's server-qualified name.
  ASSERT_TRUE(store->SetDefault(CallbackBuffer(std::vector<std::uint8_t>{1, 2, 3})));
  const WString name = WString(WT("default_jobcode::")) + printer_->GetServerQualifiedName();
  std::vector<BYTE> stored;
  EXPECT_TRUE(RegistryReadBinary(
      HKEY_CURRENT_USER, WString(WT("SOFTWARE\\TOLVA\\JOBCODEv2\\")) + printer_->GetDriverName(),
      name, stored));

  testing::DatabasesOnly no_wording(&caps_db_, nullptr, &options_);
  EXPECT_TRUE(BuildValueSources(module_, &module_lock_, printer_.get(), translator.get(), &options_,
                                &no_wording, store)
                  .empty());
  EXPECT_FALSE(store);
}

TEST(BuildValueSources, MissingArgumentsGiveNoSources) {
  MetaDataOptions options;
  std::unique_ptr<VeldaStorageIF> store;
  EXPECT_TRUE(
      BuildValueSources(nullptr, nullptr, nullptr, nullptr, &options, nullptr, store).empty());
  EXPECT_FALSE(store);
}

}  // namespace
}  // namespace faxapi
