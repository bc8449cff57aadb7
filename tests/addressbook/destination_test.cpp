#include "addressbook/destination.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/scoped_machine.h"

namespace faxapi::addressbook {
namespace {

using faxapi::testing::ScopedMachine;

class DestinationTest : public ::testing::Test {
  ScopedMachine machine_;
};

TEST_F(DestinationTest, KeepsTypeAndNormalisedAddress) {
  std::shared_ptr<Destination> destination =
      Destination::Create(Destination::kIsdnG3, WT("03-1234u5/6"), nullptr);
  ASSERT_TRUE(destination);
  EXPECT_EQ(destination->GetType(), Destination::kIsdnG3);
  EXPECT_EQ(destination->Address(), WT("03-1234U5/6"));
  EXPECT_EQ(destination->Field(0), WT(""));
  EXPECT_EQ(destination->Check(0, WT("Smith")), kNoRule);
}

TEST_F(DestinationTest, RefusesInvalidAddressesAndPauses) {
  EXPECT_FALSE(Destination::Create(Destination::kG3, WT("-123"), nullptr));
  EXPECT_FALSE(Destination::Create(Destination::kG3, WT("123P1W2S3"), nullptr));
  EXPECT_FALSE(Destination::Create(16, WT("123"), nullptr));
  EXPECT_FALSE(Destination::Create(Destination::kMail, WT(""), nullptr));
  std::shared_ptr<Destination> sip = Destination::Create(Destination::kSip, WT("host^s1"), nullptr);
  ASSERT_TRUE(sip);
  EXPECT_EQ(sip->Address(), WT("host^S1"));
}

TEST_F(DestinationTest, NameFieldsGoThroughTheChecker) {
  std::shared_ptr<RuleSet> rules = CreateDestinationRuleSet(false, false);
  std::shared_ptr<Destination> first = CreateDestination(rules, Destination::kG3, WT("0123-4567"));
  std::shared_ptr<Destination> second = CreateDestination(rules, Destination::kMail, WT("a@b.c"));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);

  EXPECT_EQ(first->Check(2, WT("Tolva Inc.")), kValid);
  EXPECT_EQ(first->Check(0, WT("")), kRequiredEmpty);
  EXPECT_EQ(first->Check(5, WT("\u69D8")), kValid);
  EXPECT_EQ(first->Check(4, WString(65, WT('x'))), kInvalid);
  // A name that carries the separator of the destination list is refused.
  EXPECT_EQ(first->Check(0, WT("x\u0007\u0007\u0007") WT("0\u0007") WT("555")), kInvalid);
  EXPECT_EQ(first->Check(1, WT("reading")), kNoRule);

  EXPECT_EQ(first->Field(2), WT("Tolva Inc."));
  EXPECT_EQ(first->Field(5), WT("\u69D8"));
  EXPECT_EQ(first->Field(0), WT(""));
  EXPECT_EQ(first->Field(4), WT(""));
  EXPECT_EQ(second->Field(2), WT(""));  // each destination has its own values
}

TEST_F(DestinationTest, CreateDestinationNeedsARuleSet) {
  try {
    CreateDestination(nullptr, Destination::kG3, WT("123"));
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid Argument : rule is NULL.");
  }
  EXPECT_FALSE(CreateDestination(CreateDestinationRuleSet(true, true), Destination::kG3, WT("x")));
}

}  // namespace
}  // namespace faxapi::addressbook
