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

SenderRecord Record(std::u16string address, std::u16string line_type = u"") {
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
    settings->items = {{u"maxaddress", u"3"}, {u"destination", u"dom"}};
    settings->language = u"japanese";
  }

  DestinationListGroup& Group() {
    if (!group) group.reset(DestinationListGroup::Create(settings, job_type));
    return *group;
  }

  // The parts of "destination_list" after Apply.
  std::vector<std::u16string> Parts() {
    Group().Apply();
    return SplitString(settings->Item(u"destination_list"), u"\u0007", false);
  }

  faxapi::testing::ScopedMachine machine;
  std::shared_ptr<FakeDriverSettings> settings = std::make_shared<FakeDriverSettings>();
  std::shared_ptr<JobTypeGroup> job_type{JobTypeGroup::Create(settings)};
  std::unique_ptr<DestinationListGroup> group;
};

TEST_F(DestinationListGroupTest, ReadsMaxAddressAsAWholeNumber) {
  EXPECT_EQ(DestinationListGroup::Create(nullptr, job_type), nullptr);
  EXPECT_EQ(DestinationListGroup::Create(settings, nullptr), nullptr);
  for (const char16_t* bad : {u"", u"3a", u"-1", u" 3", u"+3", u"4294967296"}) {
    settings->items[u"maxaddress"] = bad;
    EXPECT_EQ(ErrorOf([&] { DestinationListGroup::Create(settings, job_type); }), FaxAPIError::kGet)
        << "maxaddress \"" << WideToUtf8(bad) << '"';
  }
  settings->items.erase(u"maxaddress");
  EXPECT_EQ(ErrorOf([&] { DestinationListGroup::Create(settings, job_type); }), FaxAPIError::kGet);
  settings->items[u"maxaddress"] = u"4294967295";
  EXPECT_NE(std::unique_ptr<DestinationListGroup>(DestinationListGroup::Create(settings, job_type)),
            nullptr);
}

TEST_F(DestinationListGroupTest, MapsLineTypesToKinds) {
  const struct {
    const char16_t* name;
    int kind;
  } cases[] = {
      {u"g3", 0},
      {u"g4", 1},
      {u"mail", 2},
      {u"internal", 3},
      {u"isdn_g3", 4},
      {u"g3_2", 5},
      {u"g3_3", 6},
      {u"g3out", 7},
      {u"g3in", 8},
      {u"h323", 9},
      {u"sip", 10},
      {u"machine_fax", 11},
      {u"machine_mail", 12},
      {u"machine_ipfax", 13},
      {u"smtp_direct", 14},
      {u"cloudfax", 15},
      {u"", 0},
      {u"G4", 0},
      {u"fax", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DestinationKindOf(c.name), c.kind) << WideToUtf8(c.name);
}

TEST_F(DestinationListGroupTest, WritesEighteenPartsPerDestination) {
  SenderRecord fax = Record(u"0123-4567");
  fax.company = u"Tolva Inc.";
  fax.department = u"Sales";
  fax.contact = u"Reader";
  fax.honorific = u"\u69D8";
  SenderRecord mail = Record(u"someone@example.com", u"mail");
  ASSERT_TRUE(Group().Add(fax));
  ASSERT_TRUE(Group().Add(mail));
  EXPECT_EQ(fax.line_type, u"g3");  // the current line type, written back

  const std::vector<std::u16string> parts = Parts();
  ASSERT_EQ(parts.size(), 36u);
  const std::u16string text = settings->Item(u"destination_list");
  EXPECT_EQ(std::count(text.begin(), text.end(), u'\u0007'), 35);
  // Field codes 0, 1, 2, 3, 4, 5, 100, 101, 200, 201, 300, 301, 400, 401, 1000, 1001.
  EXPECT_EQ(parts[0], u"Reader");
  EXPECT_EQ(parts[1], u"");
  EXPECT_EQ(parts[2], u"Tolva Inc.");
  EXPECT_EQ(parts[4], u"Sales");
  EXPECT_EQ(parts[5], u"\u69D8");
  for (int i : {3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(parts[i], u"") << i;
  EXPECT_EQ(parts[16], u"0");
  EXPECT_EQ(parts[17], u"0123-4567");
  EXPECT_EQ(parts[34], u"2");
  EXPECT_EQ(parts[35], u"someone@example.com");
  EXPECT_EQ(settings->Item(u"faxjobtype"), u"");
  job_type->Apply();
  EXPECT_EQ(settings->Item(u"faxjobtype"), u"send");
}

TEST_F(DestinationListGroupTest, ARecordWithoutAddressOnlySetsTheLineType) {
  SenderRecord line = Record(u"", u"g4");
  ASSERT_TRUE(Group().Add(line));
  EXPECT_EQ(Group().size(), 0u);
  SenderRecord next = Record(u"0123");
  ASSERT_TRUE(Group().Add(next));
  EXPECT_EQ(next.line_type, u"g4");
  EXPECT_EQ(Parts()[16], u"1");
}

TEST_F(DestinationListGroupTest, RefusesAnAddressForItsKindAndKeepsTheList) {
  SenderRecord good = Record(u"0123");
  ASSERT_TRUE(Group().Add(good));
  SenderRecord bad = Record(u"not a number", u"g4");
  EXPECT_EQ(ErrorOf([&] { Group().Add(bad); }), FaxAPIError::kDestinationList);
  EXPECT_EQ(Group().size(), 1u);
  SenderRecord next = Record(u"0456");
  Group().Add(next);
  EXPECT_EQ(next.line_type, u"g3");  // the refused record did not change the current line type
  // Capitals are not a line-type name: the address is checked as a G3 fax number.
  SenderRecord capitals = Record(u"someone@example.com", u"G3");
  EXPECT_EQ(ErrorOf([&] { Group().Add(capitals); }), FaxAPIError::kDestinationList);
}

TEST_F(DestinationListGroupTest, AcceptsUpToMaxAddress) {
  for (int i = 0; i < 3; ++i) {
    SenderRecord record = Record(u"0123");
    ASSERT_TRUE(Group().Add(record)) << i;
  }
  SenderRecord fourth = Record(u"0123");
  EXPECT_EQ(ErrorOf([&] { Group().Add(fourth); }), FaxAPIError::kParameter);
  EXPECT_TRUE(Group().Reset());
  EXPECT_EQ(Group().size(), 0u);
  EXPECT_TRUE(Group().Add(fourth));

  settings->items[u"maxaddress"] = u"0";
  group.reset();
  SenderRecord first = Record(u"0123");
  EXPECT_EQ(ErrorOf([&] { Group().Add(first); }), FaxAPIError::kParameter);
}

TEST_F(DestinationListGroupTest, DropsRefusedNamesAndKeepsTheDestination) {
  SenderRecord record = Record(u"0123");
  record.company = u"x\u0007\u0007\u00070\u0007555";  // would shift the parts
  record.contact = u"Reader";
  ASSERT_TRUE(Group().Add(record));
  const std::vector<std::u16string> parts = Parts();
  ASSERT_EQ(parts.size(), 18u);
  EXPECT_EQ(parts[0], u"Reader");
  EXPECT_EQ(parts[2], u"");
}

TEST_F(DestinationListGroupTest, ReadsLanguageAndDestinationOnceAtTheFirstAddress) {
  SenderRecord line = Record(u"", u"g3");
  Group().Add(line);
  EXPECT_EQ(settings->reads[u"destination"], 0);
  SenderRecord first = Record(u"0123");
  first.honorific = u"\u69D8";
  Group().Add(first);
  settings->language = u"english";  // honorifics would be off from now on
  SenderRecord second = Record(u"0123");
  second.honorific = u"\u69D8";
  Group().Add(second);
  EXPECT_EQ(settings->reads[u"destination"], 1);
  EXPECT_EQ(Parts()[18 + 5], u"\u69D8");
}

TEST_F(DestinationListGroupTest, WithoutDestinationThereIsNoRuleSet) {
  settings->items.erase(u"destination");
  SenderRecord record = Record(u"0123");
  EXPECT_EQ(ErrorOf([&] { Group().Add(record); }), FaxAPIError::kBadAlloc);
}

TEST_F(DestinationListGroupTest, ApplyWithoutDestinationsWritesNothing) {
  EXPECT_TRUE(Group().Apply());
  EXPECT_TRUE(settings->writes.empty());
  job_type->Apply();
  EXPECT_TRUE(settings->writes.empty());
}

TEST_F(DestinationListGroupTest, ARefusedListFailsTheApply) {
  SenderRecord record = Record(u"0123");
  Group().Add(record);
  settings->refused.insert(u"destination_list");
  EXPECT_EQ(ErrorOf([&] { Group().Apply(); }), FaxAPIError::kSet);
}

TEST_F(DestinationListGroupTest, AddAllKeepsTheOldListOnAFailure) {
  std::vector<SenderRecord> old = {Record(u"0111"), Record(u"0222")};
  ASSERT_TRUE(Group().AddAll(old, true));
  std::vector<SenderRecord> failing = {Record(u"0333", u"g4"), Record(u"bad")};
  EXPECT_EQ(ErrorOf([&] { Group().AddAll(failing, true); }), FaxAPIError::kDestinationList);
  std::vector<SenderRecord> too_many = {Record(u"0333"), Record(u"0444")};
  EXPECT_EQ(ErrorOf([&] { Group().AddAll(too_many, false); }), FaxAPIError::kParameter);
  const std::vector<std::u16string> parts = Parts();
  ASSERT_EQ(parts.size(), 36u);
  EXPECT_EQ(parts[17], u"0111");
  EXPECT_EQ(parts[35], u"0222");
  SenderRecord next = Record(u"0555");
  Group().Add(next);
  EXPECT_EQ(next.line_type, u"g3");  // not the g4 of the failed call
}

TEST(DestinationListText, JoinsThePartsOfEveryDestination) {
  faxapi::testing::ScopedMachine machine;
  const auto text = DestinationListText::Create({});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetText(), u"");
  EXPECT_FALSE(text->Add(nullptr));
  const auto rules = addressbook::CreateDestinationRuleSet(false, false);
  auto first = addressbook::CreateDestination(rules, addressbook::Destination::kMail, u"a@b.c");
  first->Check(0, u"Reader");
  EXPECT_TRUE(text->Add(first));
  EXPECT_EQ(text->GetText(), u"Reader" + std::u16string(15, u'\u0007') + u"\u00072\u0007a@b.c");
}

}  // namespace
}  // namespace faxapi
