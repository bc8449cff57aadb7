// The job-code settings' export of the cached credentials leaves no copy of the password in the
// memory it frees.
#include <gtest/gtest.h>

#include <string>

#include "freed_memory/freed_memory_watch.h"
#include "jobcode/job_code_data_fixture.h"

namespace faxapi {
namespace {

constexpr char kPassword[] = "cached-password-0123456789";

class ExportedCredentials : public testing::JobCodeDataFixture {};

TEST_F(ExportedCredentials, TheWatchSeesACopyFreedAsItIs) {
  testing::FreedMemoryWatch watch(testing::TextPatterns(kPassword));
  { const WString copy = WT("cached-password-0123456789"); }
  { const std::string copy = kPassword; }
  EXPECT_EQ(watch.hits(), 2);
}

TEST_F(ExportedCredentials, NoCopyOfThePasswordIsFreedUnwiped) {
  caps_db_.Put(WT("loginusername"), WT("typed"));
  caps_db_.Put(WT("loginpassword"), WT("typed password"));
  SwitchUserAuthentication(true);
  CacheCredentials(WT("cached-user"), kPassword);
  const auto data = Make();
  WString exported;
  {
    testing::FreedMemoryWatch watch(testing::TextPatterns(kPassword));
    exported = data->Export();
    EXPECT_EQ(watch.hits(), 0);
  }
  EXPECT_NE(exported.find(WT("\"loginpassword\":\"cached-password-0123456789\"")), WString::npos);
}

}  // namespace
}  // namespace faxapi
