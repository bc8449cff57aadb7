#include "jobcode/job_code_data.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/compression.h"
#include "core/registry_helpers.h"
#include "jobcode/cached_authentication.h"
#include "jobcode/fake_translator.h"
#include "jobcode/job_code_data_fixture.h"
#include "jobcode/job_code_store.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/translator_pairs.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::DatabasesOnly;

Bytes Blob(const std::string& text) {
  Bytes blob;
  EXPECT_TRUE(CompressData(text.data(), text.size(), &blob));
  return blob;
}
Json::Value DocumentOf(const CallbackBuffer& blob) {
  Bytes text;
  EXPECT_TRUE(DecompressData(blob.data, blob.size, &text));
  Json::Value document;
  EXPECT_TRUE(Json::Reader().parse(std::string(text.begin(), text.end()), document));
  return document;
}

class JobCodeDataTest : public testing::JobCodeDataFixture {
 protected:
  Json::Value StoredDocument() {
    CallbackBuffer current;
    EXPECT_TRUE(store_->GetCurrent(current));
    return DocumentOf(current);
  }
};

TEST_F(JobCodeDataTest, IsNotMadeWithoutEverythingItNeeds) {
  DatabasesOnly no_caps_db(nullptr, &lang_db_, &options_);
  EXPECT_FALSE(
      JobCodeData::Create(nullptr, &module_lock_, printer_.get(), store_.get(), &metadata_));
  EXPECT_FALSE(JobCodeData::Create(module_, nullptr, printer_.get(), store_.get(), &metadata_));
  EXPECT_FALSE(JobCodeData::Create(module_, &module_lock_, nullptr, store_.get(), &metadata_));
  EXPECT_FALSE(JobCodeData::Create(module_, &module_lock_, printer_.get(), nullptr, &metadata_));
  EXPECT_FALSE(JobCodeData::Create(module_, &module_lock_, printer_.get(), store_.get(), nullptr));
  EXPECT_FALSE(
      JobCodeData::Create(module_, &module_lock_, printer_.get(), store_.get(), &no_caps_db));
}

TEST_F(JobCodeDataTest, AnswersTheJobCodeItemsOfTheDatabase) {
  caps_db_.Put(WT("userid"), WT("u1"));
  caps_db_.Put(WT("documentserver_filename"), WT("report.pdf"));
  caps_db_.Put(WT("coverletter_path"), WT("C:\\sheet.fcp"));
  caps_db_.Put(WT("usercode"), std::nullopt);
  const auto data = Make();
  EXPECT_EQ(Get(*data, WT("userid")), WT("u1"));
  EXPECT_EQ(Get(*data, WT("documentserver_filename")), WT(""));  // never taken from anywhere
  EXPECT_EQ(Get(*data, WT("coverletter_path")), std::nullopt);
  EXPECT_EQ(Get(*data, WT("usercode")), std::nullopt);
  EXPECT_EQ(Get(*data, WT("billingcode")), std::nullopt);
  EXPECT_EQ(caps_db_.outstanding, 0);
}

TEST_F(JobCodeDataTest, ExportTakesTheCachedCredentialsWhileUserAuthenticationIsOn) {
  caps_db_.Put(WT("userid"), WT("u1"));
  caps_db_.Put(WT("loginusername"), WT("typed"));
  caps_db_.Put(WT("loginpassword"), WT("typed pw"));
  CacheCredentials(WT("cached"), "cached pw");
  const auto data = Make();
  SwitchUserAuthentication(false);
  EXPECT_EQ(data->Export(), WT("{\"documentserver_filename\":\"\",\"loginpassword\":\"typed pw\",")
                                WT("\"loginusername\":\"typed\",\"userid\":\"u1\"}"));
  SwitchUserAuthentication(true);
  EXPECT_EQ(data->Export(), WT("{\"documentserver_filename\":\"\",\"loginpassword\":\"cached pw\",")
                                WT("\"loginusername\":\"cached\",\"userid\":\"u1\"}"));
}

TEST_F(JobCodeDataTest, SaveCurrentStoresTheNewBlobWhole) {
  caps_db_.Put(WT("userid"), WT("u1"));
  caps_db_.Put(WT("papersize"), WT("A4"));
  ASSERT_TRUE(Make()->SaveCurrent());
  const Json::Value stored = StoredDocument();
  EXPECT_EQ(stored.getMemberNames(), (std::vector<std::string>{"userid"}));
  EXPECT_EQ(stored["userid"].asString(), "u1");
}

TEST_F(JobCodeDataTest, SaveCurrentMergesIntoTheStoredBlob) {
  for (const bool authentication : {true, false}) {
    SCOPED_TRACE(authentication);
    ASSERT_TRUE(store_->SetCurrent(CallbackBuffer(
        Blob(R"({"billingcode":"old","loginusername":"old user","loginpassword":"old pw",)"
             R"("username":"kept"})"))));
    caps_db_.Put(WT("billingcode"), WT("new"));
    caps_db_.Put(WT("loginusername"), WT("new user"));
    caps_db_.Put(WT("loginpassword"), WT("new pw"));
    caps_db_.Put(WT("userid"), WT("not added"));
    SwitchUserAuthentication(authentication);
    ASSERT_TRUE(Make()->SaveCurrent());

    const Json::Value stored = StoredDocument();
    EXPECT_EQ(stored.getMemberNames(), (std::vector<std::string>{"billingcode", "loginpassword",
                                                                 "loginusername", "username"}));
    EXPECT_EQ(stored["billingcode"].asString(), "new");
    EXPECT_EQ(stored["username"].asString(), "kept");
    EXPECT_EQ(stored["loginusername"].asString(), authentication ? "old user" : "new user");
    EXPECT_EQ(stored["loginpassword"].asString(), authentication ? "old pw" : "new pw");
  }
}

TEST_F(JobCodeDataTest, SaveCurrentFailsWhenNothingIsStored) {
  const auto data = Make();
  EXPECT_FALSE(data->SaveCurrent());  // no job-code item has a value
  caps_db_.Put(WT("userid"), WT("u1"));
  translator_.failing = true;  // the store cannot encode
  EXPECT_FALSE(data->SaveCurrent());
  // A stored value that is not a blob is not replaced.
  translator_.failing = false;
  ASSERT_TRUE(store_->SetCurrent(testing::Buffer("not a blob")));
  EXPECT_FALSE(data->SaveCurrent());
  CallbackBuffer current;
  EXPECT_TRUE(store_->GetCurrent(current));
  EXPECT_EQ(testing::BytesOf(current), testing::BytesOf("not a blob"));
}

}  // namespace
}  // namespace faxapi
