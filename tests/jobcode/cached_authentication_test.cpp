#include "jobcode/cached_authentication.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/callback_buffer.h"
#include "core/registry_helpers.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/translator_pairs.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The sample driver installed and its configuration module loaded.
class CachedAuthenticationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::InstallSampleDriver();
    config_ = LoadLibraryExW(testing::kSampleConfigModule, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(config_);
  }
  void TearDown() override {
    if (config_) FreeLibrary(config_);
  }

  fs::path DriverFolder() const {
    return machine_.drive_c() / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
  }

  void CacheUserName(const WString& name) {
    ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kAuthenticationCacheKey,
                                    kAuthUserNameCacheValue, name));
  }
  void CachePasswordBytes(const Bytes& bytes) {
    ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kAuthenticationCacheKey,
                                    kAuthPasswordCacheValue, bytes.data(),
                                    static_cast<DWORD>(bytes.size())));
  }
  // Encoded as the cache's writer does, with the cached-password pair of the build.
  void CachePassword(const std::string& password) {
    const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(config_));
    const TranslatorPair pair = TranslatorPair::CachedPassword();
    const CallbackBuffer encoded = translator->EncodeWithParams(
        CallbackBuffer(Bytes(password.begin(), password.end())), pair.first(), pair.second());
    ASSERT_NE(encoded.size, 0u);
    CachePasswordBytes(Bytes(encoded.data, encoded.data + encoded.size));
  }

  testing::ScopedMachine machine_;
  HMODULE config_ = nullptr;
  WString user_ = WT("previous user");
  WString password_ = WT("previous password");
};

TEST_F(CachedAuthenticationTest, AnswersTheCachedUserAndTheDecodedPassword) {
  CacheUserName(WT("alice"));
  CachePassword(
      "s\xE9"
      "cret");  // the system code page, 1252
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 0);
  EXPECT_EQ(user_, WT("alice"));
  EXPECT_EQ(password_, WT("s\u00E9cret"));
}

TEST_F(CachedAuthenticationTest, PasswordEndsAtItsFirstNulByte) {
  CacheUserName(WT("alice"));
  CachePassword(std::string("abc\0def", 7));
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 0);
  EXPECT_EQ(password_, WT("abc"));
}

TEST_F(CachedAuthenticationTest, MissingValuesAnswerTwoWithEmptyOutputs) {
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 2);
  EXPECT_EQ(user_, WT(""));
  EXPECT_EQ(password_, WT(""));

  CacheUserName(WT("alice"));
  user_.assign(3, WT('x'));
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 2);
  EXPECT_EQ(user_, WT(""));

  ASSERT_TRUE(
      RegistryDeleteValue(HKEY_CURRENT_USER, kAuthenticationCacheKey, kAuthUserNameCacheValue));
  CachePassword("secret");
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 2);
  EXPECT_EQ(password_, WT(""));
}

TEST_F(CachedAuthenticationTest, NullModuleLeavesTheOutputs) {
  CacheUserName(WT("alice"));
  CachePassword("secret");
  EXPECT_EQ(GetCachedAuthentication(nullptr, user_, password_), 2);
  EXPECT_EQ(user_, WT("previous user"));
  EXPECT_EQ(password_, WT("previous password"));
}

TEST_F(CachedAuthenticationTest, UndecodablePasswordAnswersTheUserWithAnEmptyPassword) {
  CacheUserName(WT("alice"));
  const std::string plain = "not encoded";
  CachePasswordBytes(Bytes(plain.begin(), plain.end()));
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 0);
  EXPECT_EQ(user_, WT("alice"));
  EXPECT_EQ(password_, WT(""));
}

TEST_F(CachedAuthenticationTest, WithoutTheJobCodeModuleThePasswordIsEmpty) {
  CacheUserName(WT("alice"));
  CachePasswordBytes({'T', 'O', 'L', 'V', 'A'});
  fs::remove(DriverFolder() / "tolvfxjc.dll");
  EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 0);
  EXPECT_EQ(user_, WT("alice"));
  EXPECT_EQ(password_, WT(""));
}

// The pair is a setting of the build: the sample driver's ini file holds none, and keys there
// change nothing.
TEST_F(CachedAuthenticationTest, ThePasswordPairIsTheBuilds) {
  CacheUserName(WT("alice"));
  CachePassword("secret");
  for (const char* keys : {"", "JobCode_AuthCacheParam1=other\nJobCode_AuthCacheParam2=pair\n"}) {
    std::ofstream(DriverFolder() / "tolvfxcl.ini", std::ios::trunc)
        << "[common_scope]\nJobCode_DllName=tolvfxjc.dll\n"
        << keys;
    EXPECT_EQ(GetCachedAuthentication(config_, user_, password_), 0);
    EXPECT_EQ(user_, WT("alice"));
    EXPECT_EQ(password_, WT("secret"));
  }
}

}  // namespace
}  // namespace faxapi
