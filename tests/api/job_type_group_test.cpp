#include "api/job_type_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/fake_driver_settings.h"
#include "core/fax_api_error.h"

namespace faxapi {
namespace {

using testing::FakeDriverSettings;

TEST(JobTypeGroup, NeedsSettings) { EXPECT_EQ(JobTypeGroup::Create(nullptr), nullptr); }

TEST(JobTypeGroup, WritesTheCombinedFlags) {
  const struct {
    std::vector<const char16_t*> flags;
    const char16_t* job_type;  // null: nothing written
  } cases[] = {
      {{}, nullptr},
      {{u"sender"}, u"send"},
      {{u"on"}, u"send"},
      {{u"saveimage"}, u"saveimage"},
      {{u"pirnt"}, u"print"},
      {{u"print"}, nullptr},  // only the driver's spelling names the print flag
      {{u"Sender"}, nullptr},
      {{u"sender", u"pirnt"}, u"sendandprint"},
      {{u"on", u"saveimage"}, u"sendandsaveimage"},
      {{u"saveimage", u"pirnt"}, u"printandsaveimage"},
      {{u"pirnt", u"saveimage", u"sender"}, u"sendandprintandsaveimage"},
  };
  for (const auto& c : cases) {
    auto settings = std::make_shared<FakeDriverSettings>();
    std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
    for (const char16_t* flag : c.flags) EXPECT_TRUE(group->Set(flag));
    EXPECT_TRUE(group->Apply());
    if (c.job_type) {
      ASSERT_EQ(settings->writes.size(), 1u);
      EXPECT_EQ(settings->writes[0], (FakeDriverSettings::Write{u"faxjobtype", c.job_type, 0}));
    } else {
      EXPECT_TRUE(settings->writes.empty());
    }
  }
}

TEST(JobTypeGroup, ResetClearsTheNamedFlag) {
  auto settings = std::make_shared<FakeDriverSettings>();
  std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
  group->Set(u"sender");
  group->Set(u"saveimage");
  group->Set(u"pirnt");
  EXPECT_TRUE(group->Reset(u"saveimage"));
  EXPECT_TRUE(group->Reset(u"on"));
  EXPECT_TRUE(group->Reset(u"nothing"));
  group->Apply();
  EXPECT_EQ(settings->Item(u"faxjobtype"), u"print");
}

TEST(JobTypeGroup, AnswersTheWrite) {
  auto settings = std::make_shared<FakeDriverSettings>();
  settings->refused.insert(u"faxjobtype");
  std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
  group->Set(u"sender");
  EXPECT_FALSE(group->Apply());
}

}  // namespace
}  // namespace faxapi
