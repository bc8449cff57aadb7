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
    std::vector<const WCHAR*> flags;
    const WCHAR* job_type;  // null: nothing written
  } cases[] = {
      {{}, nullptr},
      {{WT("sender")}, WT("send")},
      {{WT("on")}, WT("send")},
      {{WT("saveimage")}, WT("saveimage")},
      {{WT("pirnt")}, WT("print")},
      {{WT("print")}, nullptr},  // only the driver's spelling names the print flag
      {{WT("Sender")}, nullptr},
      {{WT("sender"), WT("pirnt")}, WT("sendandprint")},
      {{WT("on"), WT("saveimage")}, WT("sendandsaveimage")},
      {{WT("saveimage"), WT("pirnt")}, WT("printandsaveimage")},
      {{WT("pirnt"), WT("saveimage"), WT("sender")}, WT("sendandprintandsaveimage")},
  };
  for (const auto& c : cases) {
    auto settings = std::make_shared<FakeDriverSettings>();
    std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
    for (const WCHAR* flag : c.flags) EXPECT_TRUE(group->Set(flag));
    EXPECT_TRUE(group->Apply());
    if (c.job_type) {
      ASSERT_EQ(settings->writes.size(), 1u);
      EXPECT_EQ(settings->writes[0], (FakeDriverSettings::Write{WT("faxjobtype"), c.job_type, 0}));
    } else {
      EXPECT_TRUE(settings->writes.empty());
    }
  }
}

TEST(JobTypeGroup, ResetClearsTheNamedFlag) {
  auto settings = std::make_shared<FakeDriverSettings>();
  std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
  group->Set(WT("sender"));
  group->Set(WT("saveimage"));
  group->Set(WT("pirnt"));
  EXPECT_TRUE(group->Reset(WT("saveimage")));
  EXPECT_TRUE(group->Reset(WT("on")));
  EXPECT_TRUE(group->Reset(WT("nothing")));
  group->Apply();
  EXPECT_EQ(settings->Item(WT("faxjobtype")), WT("print"));
}

TEST(JobTypeGroup, AnswersTheWrite) {
  auto settings = std::make_shared<FakeDriverSettings>();
  settings->refused.insert(WT("faxjobtype"));
  std::unique_ptr<JobTypeGroup> group(JobTypeGroup::Create(settings));
  group->Set(WT("sender"));
  EXPECT_FALSE(group->Apply());
}

}  // namespace
}  // namespace faxapi
