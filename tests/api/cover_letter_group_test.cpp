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
    group->Set(WT("coverletter_to_company"), WT("Tolva"));
    group->Set(WT("coverletter_to_department"), WT("Sales"));
    group->Set(WT("coverletter_to_contact"), WT("Ms. Reader"));
    group->Set(WT("coverletter_to_honorific_text"), WT(""));
    group->Set(WT("coverletter_to_honorific"), WT("none"));
  }

  std::shared_ptr<FakeDriverSettings> settings = std::make_shared<FakeDriverSettings>();
  std::unique_ptr<CoverLetterGroup> group;
};

TEST_F(CoverLetterGroupTest, NeedsSettings) {
  EXPECT_EQ(CoverLetterGroup::Create(nullptr), nullptr);
}

TEST_F(CoverLetterGroupTest, RefusesAnEmptyKey) {
  try {
    group->Set(WT(""), WT("x"));
    FAIL();
  } catch (const FaxAPIError& error) {
    EXPECT_EQ(error.code(), FaxAPIError::kSet);
  }
}

TEST_F(CoverLetterGroupTest, WithoutPrintTheLockFails) {
  group->Set(WT("coverletter_from_company"), WT("Tolva"));
  EXPECT_EQ(ApplyError(), FaxAPIError::kSet);
  EXPECT_TRUE(settings->writes.empty());
}

TEST_F(CoverLetterGroupTest, RecipientTextsGoOnlyWithEdit) {
  settings->items[WT("coverletter_path")] = WT("C:\\sheets\\default.fcp");
  group->Set(WT("coverletter_to_type"), WT("all"));
  group->EnablePrint();
  group->SetRecipientKind(CoverLetterGroup::kAll);
  group->Set(WT("coverletter_date"), WT("on"));
  SetRecipient();
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> expected = {
      {WT("coverletterprint"), WT("on"), 0},     {WT("coverletter_path"), WT(""), 1},
      {WT("coverletter_date"), WT("on"), 0},     {WT("coverletter_to_honorific"), WT("none"), 0},
      {WT("coverletter_to_type"), WT("all"), 0},
  };
  EXPECT_EQ(settings->writes, expected);
  EXPECT_EQ(settings->Item(WT("coverletter_path")), WT("C:\\sheets\\default.fcp"));

  // The recipient texts are gone: a later "edit" finds none.
  settings->writes.clear();
  group->Set(WT("coverletter_to_type"), WT("edit"));
  group->SetRecipientKind(CoverLetterGroup::kEdit);
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> edit = {
      {WT("coverletterprint"), WT("on"), 0},
      {WT("coverletter_to_type"), WT("edit"), 0},
      {WT("coverletter_path"), WT(""), 1},
      {WT("coverletter_date"), WT("on"), 0},
      {WT("coverletter_to_honorific"), WT("none"), 0},
      {WT("coverletter_to_type"), WT("edit"), 0},
  };
  EXPECT_EQ(settings->writes, edit);
}

TEST_F(CoverLetterGroupTest, WritesMessageAndGivenPath) {
  group->Set(WT("coverletter_to_type"), WT("edit"));
  group->EnablePrint();
  group->SetRecipientKind(CoverLetterGroup::kEdit);
  SetRecipient();
  group->Set(WT("coverletter_message_text"), WT("Please call back."));
  group->SetMessage();
  group->Set(WT("coverletter_path"), WT("C:\\sheets\\mine.fcp"));
  group->SetPathGiven();
  EXPECT_TRUE(group->Apply());
  const std::vector<Write> expected = {
      {WT("coverletterprint"), WT("on"), 0},
      {WT("coverletter_to_type"), WT("edit"), 0},
      {WT("coverletter_message"), WT("on"), 0},
      {WT("coverletter_message_text"), WT("Please call back."), 0},
      {WT("coverletter_path"), WT("C:\\sheets\\mine.fcp"), 0},
      {WT("coverletter_to_company"), WT("Tolva"), 0},
      {WT("coverletter_to_contact"), WT("Ms. Reader"), 0},
      {WT("coverletter_to_department"), WT("Sales"), 0},
      {WT("coverletter_to_honorific"), WT("none"), 0},
      {WT("coverletter_to_honorific_text"), WT(""), 0},
      {WT("coverletter_to_type"), WT("edit"), 0},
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
  group->Set(WT("coverletter_date"), WT("off"));
  settings->refused.insert(WT("coverletter_date"));
  EXPECT_EQ(ApplyError(), FaxAPIError::kSet);
  EXPECT_EQ(settings->Item(WT("coverletterprint")), WT("on"));  // written before the failure
}

}  // namespace
}  // namespace faxapi
