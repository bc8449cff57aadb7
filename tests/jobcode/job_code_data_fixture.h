// The job-code settings over the sample driver: its stream filter, the fake database and a user
// store over the fake translator, with the login cache that the driver's other components write.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/callback_buffer.h"
#include "core/registry_helpers.h"
#include "jobcode/cached_authentication.h"
#include "jobcode/fake_translator.h"
#include "jobcode/job_code_data.h"
#include "jobcode/job_code_store.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/local_data_fixture.h"
#include "jobcode/translator_pairs.h"

namespace faxapi::testing {

class JobCodeDataFixture : public LocalDataFixture {
 protected:
  void SetUp() override {
    LocalDataFixture::SetUp();
    store_ = VeldaStorageFactory().Create(module_, &module_lock_, &translator_, &options_,
                                          WT("TOLVA FAX Sample"), WT("printer_dir"),
                                          WT("TOLVA FAX"), kUserJobCodeStore);
    ASSERT_TRUE(store_);
  }

  std::shared_ptr<DataIF> Make() {
    auto data =
        JobCodeData::Create(module_, &module_lock_, printer_.get(), store_.get(), &metadata_);
    EXPECT_TRUE(data);
    return data;
  }
  void SwitchUserAuthentication(bool on) {
    caps_db_.Put(WT("qvm"), WT("on"));
    caps_db_.Put(WT("userauthentication"), on ? WT("on") : WT("off"));
  }
  // The cache that the driver's other components write.
  void CacheCredentials(const WString& user, const std::string& password) {
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kAuthenticationCacheKey,
                                    kAuthUserNameCacheValue, user));
    const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(module_));
    const TranslatorPair pair = TranslatorPair::CachedPassword();
    const CallbackBuffer encoded = translator->EncodeWithParams(
        CallbackBuffer(std::vector<std::uint8_t>(password.begin(), password.end())), pair.first(),
        pair.second());
    ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kAuthenticationCacheKey,
                                    kAuthPasswordCacheValue, encoded.data, encoded.size));
  }

  FakeTranslator translator_;
  std::unique_ptr<VeldaStorageIF> store_;
};

}  // namespace faxapi::testing
