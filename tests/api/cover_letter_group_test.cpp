#include "api/cover_letter_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/fake_driver_settings.h"
#include "core/fax_api_error.h"

namespace faxapi {
namespace {

using testing::FakeDriverSettings;
using Write = FakeDriverSettings::Write;

class CoverLetterGroupTest : public ::testing::Test {
 protected:
  CoverLetterGroupTest() : group(CoverLetterGroup::Create(settings)) {}

  std::int32_t ApplyError() {
    try {
      group->Apply();
    } catch (const FaxAPIError& error) {
      return error.code();
    }
    return -1;
  }

  // What IfxCoverPageTo puts into the group.
  void SetRecipient() {
    group->Set(u"coverletter_to_company", u"Tolva");
    group->Set(u"coverletter_to_department", u"Sales");
    group->Set(u"coverletter_to_contact", u"Ms. Reader");
    group->Set(u"coverletter_to_honorific_text", u"");
    group->Set(u"coverletter_to_honorific", u"none");
  }

  std::shared_ptr<FakeDriverSettings> settings = std::make_shared<FakeDriverSettings>();
  std::unique_ptr<CoverLetterGroup> group;
};

TEST_F(CoverLetterGroupTest, NeedsSettings) {
  EXPECT_EQ(CoverLetterGroup::Create(nullptr), nullptr);
}

TEST_F(CoverLetterGroupTest, RefusesAnEmptyKey) {
  try {
    group->Set(u"", u"x");
    FAIL();
  } catch (const FaxAPIError& error) {
    EXPECT_EQ(error.code(), FaxAPIError::kSet);
  }
}

TEST_F(CoverLetterGroupTest, WithoutPrintTheLockFails) {
  group->Set(u"coverletter_from_company", u"Tolva");
  EXPECT_EQ(ApplyError(), FaxAPIError::kSet);
  EXPECT_TRUE(settings->writes.empty());
}

TEST_F(CoverLetterGroupTest, RecipientTextsGoOnlyWithEdit) {
  settings->items[u"coverletter_path"] = u"C:\\sheets\\default.fcp";
  group->Set(u"coverletter_to_type", u"all");
  group->EnablePrint();
  group->SetRecipientKind(CoverLetterGroup::kAll);
  group->Set(u"coverletter_date", u"on");
  SetRecipient();
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> expected = {
      {u"coverletterprint", u"on", 0},     {u"coverletter_path", u"", 1},
      {u"coverletter_date", u"on", 0},     {u"coverletter_to_honorific", u"none", 0},
      {u"coverletter_to_type", u"all", 0},
  };
  EXPECT_EQ(settings->writes, expected);
  EXPECT_EQ(settings->Item(u"coverletter_path"), u"C:\\sheets\\default.fcp");

  // The recipient texts are gone: a later "edit" finds none.
  settings->writes.clear();
  group->Set(u"coverletter_to_type", u"edit");
  group->SetRecipientKind(CoverLetterGroup::kEdit);
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> edit = {
      {u"coverletterprint", u"on", 0},
      {u"coverletter_to_type", u"edit", 0},
      {u"coverletter_path", u"", 1},
      {u"coverletter_date", u"on", 0},
      {u"coverletter_to_honorific", u"none", 0},
      {u"coverletter_to_type", u"edit", 0},
  };
  EXPECT_EQ(settings->writes, edit);
}

TEST_F(CoverLetterGroupTest, WritesMessageAndGivenPath) {
  group->Set(u"coverletter_to_type", u"edit");
  group->EnablePrint();
  group->SetRecipientKind(CoverLetterGroup::kEdit);
  SetRecipient();
  group->Set(u"coverletter_message_text", u"Please call back.");
  group->SetMessage();
  group->Set(u"coverletter_path", u"C:\\sheets\\mine.fcp");
  group->SetPathGiven();
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> expected = {
      {u"coverletterprint", u"on", 0},
      {u"coverletter_to_type", u"edit", 0},
      {u"coverletter_message", u"on", 0},
      {u"coverletter_message_text", u"Please call back.", 0},
      {u"coverletter_path", u"C:\\sheets\\mine.fcp", 0},
      {u"coverletter_to_company", u"Tolva", 0},
      {u"coverletter_to_contact", u"Ms. Reader", 0},
      {u"coverletter_to_department", u"Sales", 0},
      {u"coverletter_to_honorific", u"none", 0},
      {u"coverletter_to_honorific_text", u"", 0},
      {u"coverletter_to_type", u"edit", 0},
  };
  EXPECT_EQ(settings->writes, expected);
}

TEST_F(CoverLetterGroupTest, APathFromNoSourceFailsTheLock) {
  group->EnablePrint();
  EXPECT_EQ(ApplyError(), FaxAPIError::kGet);
}

TEST_F(CoverLetterGroupTest, ARefusedWriteFailsTheLock) {
  group->EnablePrint();
  group->SetPathGiven();
  group->Set(u"coverletter_date", u"off");
  settings->refused.insert(u"coverletter_date");
  EXPECT_EQ(ApplyError(), FaxAPIError::kSet);
  EXPECT_EQ(settings->Item(u"coverletterprint"), u"on");  // written before the failure
}

}  // namespace
}  // namespace faxapi
