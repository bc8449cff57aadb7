#include "api/destination_list_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "api/destination_list_text.h"
#include "api/fake_driver_settings.h"
#include "api/job_type_group.h"
#include "core/fax_api_error.h"
#include "core/wide_text.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using testing::FakeDriverSettings;

SenderRecord Record(WString address, WString line_type = WT("")) {
  SenderRecord record;
  record.address = std::move(address);
  record.line_type = std::move(line_type);
  return record;
}

template <typename Call>
std::int32_t ErrorOf(Call&& call) {
  try {
    call();
  } catch (const FaxAPIError& error) {
    return error.code();
  }
  return -1;
}

class DestinationListGroupTest : public ::testing::Test {
 protected:
  DestinationListGroupTest() {
    settings->items = {{WT("maxaddress"), WT("3")}, {WT("destination"), WT("dom")}};
    settings->language = WT("japanese");
  }

  DestinationListGroup& Group() {
    if (!group) group.reset(DestinationListGroup::Create(settings, job_type));
    return *group;
  }

  // The parts of "destination_list" after Apply.
  std::vector<WString> Parts() {
    Group().Apply();
    return SplitString(settings->Item(WT("destination_list")), WT("\u0007"), false);
  }

  faxapi::testing::ScopedMachine machine;
  std::shared_ptr<FakeDriverSettings> settings = std::make_shared<FakeDriverSettings>();
  std::shared_ptr<JobTypeGroup> job_type{JobTypeGroup::Create(settings)};
  std::unique_ptr<DestinationListGroup> group;
};

TEST_F(DestinationListGroupTest, ReadsMaxAddressAsAWholeNumber) {
  EXPECT_EQ(DestinationListGroup::Create(nullptr, job_type), nullptr);
  EXPECT_EQ(DestinationListGroup::Create(settings, nullptr), nullptr);
  for (const WCHAR* bad : {WT(""), WT("3a"), WT("-1"), WT(" 3"), WT("+3"), WT("4294967296")}) {
    settings->items[WT("maxaddress")] = bad;
    EXPECT_EQ(ErrorOf([&] { DestinationListGroup::Create(settings, job_type); }), FaxAPIError::kGet)
        << "maxaddress \"" << WideToUtf8(bad) << '"';
  }
  settings->items.erase(WT("maxaddress"));
  EXPECT_EQ(ErrorOf([&] { DestinationListGroup::Create(settings, job_type); }), FaxAPIError::kGet);
  settings->items[WT("maxaddress")] = WT("4294967295");
  EXPECT_NE(std::unique_ptr<DestinationListGroup>(DestinationListGroup::Create(settings, job_type)),
            nullptr);
}

TEST_F(DestinationListGroupTest, MapsLineTypesToKinds) {
  const struct {
    const WCHAR* name;
    int kind;
  } cases[] = {
      {WT("g3"), 0},
      {WT("g4"), 1},
      {WT("mail"), 2},
      {WT("internal"), 3},
      {WT("isdn_g3"), 4},
      {WT("g3_2"), 5},
      {WT("g3_3"), 6},
      {WT("g3out"), 7},
      {WT("g3in"), 8},
      {WT("h323"), 9},
      {WT("sip"), 10},
      {WT("machine_fax"), 11},
      {WT("machine_mail"), 12},
      {WT("machine_ipfax"), 13},
      {WT("smtp_direct"), 14},
      {WT("cloudfax"), 15},
      {WT(""), 0},
      {WT("G4"), 0},
      {WT("fax"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DestinationKindOf(c.name), c.kind) << WideToUtf8(c.name);
}

TEST_F(DestinationListGroupTest, WritesEighteenPartsPerDestination) {
  SenderRecord fax = Record(WT("0123-4567"));
  fax.company = WT("Tolva Inc.");
  fax.department = WT("Sales");
  fax.contact = WT("Reader");
  fax.honorific = WT("\u69D8");
  SenderRecord mail = Record(WT("someone@example.com"), WT("mail"));
  ASSERT_TRUE(Group().Add(fax));
  ASSERT_TRUE(Group().Add(mail));
  EXPECT_EQ(fax.line_type, WT("g3"));  // the current line type, written back

  const std::vector<WString> parts = Parts();
  ASSERT_EQ(parts.size(), 36u);
  const WString text = settings->Item(WT("destination_list"));
  EXPECT_EQ(std::count(text.begin(), text.end(), WT('\u0007')), 35);
  // Field codes 0, 1, 2, 3, 4, 5, 100, 101, 200, 201, 300, 301, 400, 401, 1000, 1001.
  EXPECT_EQ(parts[0], WT("Reader"));
  EXPECT_EQ(parts[1], WT(""));
  EXPECT_EQ(parts[2], WT("Tolva Inc."));
  EXPECT_EQ(parts[4], WT("Sales"));
  EXPECT_EQ(parts[5], WT("\u69D8"));
  for (int i : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(parts[i], WT("")) << i;
  EXPECT_EQ(parts[16], WT("0"));
  EXPECT_EQ(parts[17], WT("0123-4567"));
  EXPECT_EQ(parts[34], WT("2"));
  EXPECT_EQ(parts[35], WT("someone@example.com"));
  EXPECT_EQ(settings->Item(WT("faxjobtype")), WT(""));
  job_type->Apply();
  EXPECT_EQ(settings->Item(WT("faxjobtype")), WT("send"));
}

TEST_F(DestinationListGroupTest, ARecordWithoutAddressOnlySetsTheLineType) {
  SenderRecord line = Record(WT(""), WT("g4"));
  ASSERT_TRUE(Group().Add(line));
  EXPECT_EQ(Group().size(), 0u);
  SenderRecord next = Record(WT("0123"));
  ASSERT_TRUE(Group().Add(next));
  EXPECT_EQ(next.line_type, WT("g4"));
  EXPECT_EQ(Parts()[16], WT("1"));
}

TEST_F(DestinationListGroupTest, RefusesAnAddressForItsKindAndKeepsTheList) {
  SenderRecord good = Record(WT("0123"));
  ASSERT_TRUE(Group().Add(good));
  SenderRecord bad = Record(WT("not a number"), WT("g4"));
  EXPECT_EQ(ErrorOf([&] { Group().Add(bad); }), FaxAPIError::kDestinationList);
  EXPECT_EQ(Group().size(), 1u);
  SenderRecord next = Record(WT("0456"));
  Group().Add(next);
  EXPECT_EQ(next.line_type, WT("g3"));  // the refused record did not change the current line type
  // Capitals are not a line-type name: the address is checked as a G3 fax number.
  SenderRecord capitals = Record(WT("someone@example.com"), WT("G3"));
  EXPECT_EQ(ErrorOf([&] { Group().Add(capitals); }), FaxAPIError::kDestinationList);
}

TEST_F(DestinationListGroupTest, AcceptsUpToMaxAddress) {
  for (int i = 0; i < 3; ++i) {
    SenderRecord record = Record(WT("0123"));
    ASSERT_TRUE(Group().Add(record)) << i;
  }
  SenderRecord fourth = Record(WT("0123"));
  EXPECT_EQ(ErrorOf([&] { Group().Add(fourth); }), FaxAPIError::kParameter);
  EXPECT_TRUE(Group().Reset());
  EXPECT_EQ(Group().size(), 0u);
  EXPECT_TRUE(Group().Add(fourth));

  settings->items[WT("maxaddress")] = WT("0");
  group.reset();
  SenderRecord first = Record(WT("0123"));
  EXPECT_EQ(ErrorOf([&] { Group().Add(first); }), FaxAPIError::kParameter);
}

TEST_F(DestinationListGroupTest, DropsRefusedNamesAndKeepsTheDestination) {
  SenderRecord record = Record(WT("0123"));
  record.company = WT("x\u0007\u0007\u00070\u0007555");  // would shift the parts
  record.contact = WT("Reader");
  ASSERT_TRUE(Group().Add(record));
  const std::vector<WString> parts = Parts();
  ASSERT_EQ(parts.size(), 18u);
  EXPECT_EQ(parts[0], WT("Reader"));
  EXPECT_EQ(parts[2], WT(""));
}

TEST_F(DestinationListGroupTest, ReadsLanguageAndDestinationOnceAtTheFirstAddress) {
  SenderRecord line = Record(WT(""), WT("g3"));
  Group().Add(line);
  EXPECT_EQ(settings->reads[WT("destination")], 0);
  SenderRecord first = Record(WT("0123"));
  first.honorific = WT("\u69D8");
  Group().Add(first);
  settings->language = WT("english");  // honorifics would be off from now on
  SenderRecord second = Record(WT("0123"));
  second.honorific = WT("\u69D8");
  Group().Add(second);
  EXPECT_EQ(settings->reads[WT("destination")], 1);
  EXPECT_EQ(Parts()[18 + 5], WT("\u69D8"));
}

TEST_F(DestinationListGroupTest, WithoutDestinationThereIsNoRuleSet) {
  settings->items.erase(WT("destination"));
  SenderRecord record = Record(WT("0123"));
  EXPECT_EQ(ErrorOf([&] { Group().Add(record); }), FaxAPIError::kBadAlloc);
}

TEST_F(DestinationListGroupTest, ApplyWithoutDestinationsWritesNothing) {
  EXPECT_TRUE(Group().Apply());
  EXPECT_TRUE(settings->writes.empty());
  job_type->Apply();
  EXPECT_TRUE(settings->writes.empty());
}

TEST_F(DestinationListGroupTest, ARefusedListFailsTheApply) {
  SenderRecord record = Record(WT("0123"));
  Group().Add(record);
  settings->refused.insert(WT("destination_list"));
  EXPECT_EQ(ErrorOf([&] { Group().Apply(); }), FaxAPIError::kSet);
}

TEST_F(DestinationListGroupTest, AddAllKeepsTheOldListOnAFailure) {
  std::vector<SenderRecord> old = {Record(WT("0111")), Record(WT("0222"))};
  ASSERT_TRUE(Group().AddAll(old, true));
  std::vector<SenderRecord> failing = {Record(WT("0333"), WT("g4")), Record(WT("bad"))};
  EXPECT_EQ(ErrorOf([&] { Group().AddAll(failing, true); }), FaxAPIError::kDestinationList);
  std::vector<SenderRecord> too_many = {Record(WT("0333")), Record(WT("0444"))};
  EXPECT_EQ(ErrorOf([&] { Group().AddAll(too_many, false); }), FaxAPIError::kParameter);
  const std::vector<WString> parts = Parts();
  ASSERT_EQ(parts.size(), 36u);
  EXPECT_EQ(parts[17], WT("0111"));
  EXPECT_EQ(parts[35], WT("0222"));
  SenderRecord next = Record(WT("0555"));
  Group().Add(next);
  EXPECT_EQ(next.line_type, WT("g3"));  // not the g4 of the failed call
}

TEST(DestinationListText, JoinsThePartsOfEveryDestination) {
  faxapi::testing::ScopedMachine machine;
  const auto text = DestinationListText::Create({});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetText(), WT(""));
  EXPECT_FALSE(text->Add(nullptr));
  const auto rules = addressbook::CreateDestinationRuleSet(false, false);
  auto first = addressbook::CreateDestination(rules, addressbook::Destination::kMail, WT("a@b.c"));
  first->Check(0, WT("Reader"));
  EXPECT_TRUE(text->Add(first));
  EXPECT_EQ(text->GetText(), WT("Reader") + WString(15, WT('\u0007')) + WT("\u00072\u0007a@b.c"));
}

}  // namespace
}  // namespace faxapi
