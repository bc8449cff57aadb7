#include "addressbook/field_rules.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "support/scoped_machine.h"

namespace faxapi::addressbook {
namespace {

using faxapi::testing::CodePage;
using faxapi::testing::ScopedMachine;

std::string Narrow(const std::u16string& text) {
  std::string result;
  for (const char16_t unit : text) {
    if (unit < 0x80 && unit >= 0x20) {
      result += static_cast<char>(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(unit));
      result += escaped;
    }
  }
  return result;
}

class FieldRulesTest : public ::testing::Test {
 protected:
  explicit FieldRulesTest(int code_page = 1252) : machine_(CodePage(code_page)) {}

 private:
  ScopedMachine machine_;
};

class FieldRulesJapaneseTest : public FieldRulesTest {
 protected:
  FieldRulesJapaneseTest() : FieldRulesTest(932) {}
};

// A validator that counts its calls and answers a fixed result.
struct CountingValidator {
  int* calls;
  ValidationResult answer;
  ValidationResult operator()(const std::u16string&, const RuleChecker*) const {
    ++*calls;
    return answer;
  }
};

TEST_F(FieldRulesTest, AddRuleChainsAndKeepsTheFirstRuleAndDefault) {
  std::shared_ptr<RuleSet> rules = RuleSet::Create();
  int calls = 0;
  EXPECT_EQ(rules->AddRule(7, CountingValidator{&calls, kInvalid}, u"first")
                ->AddRule(7, CountingValidator{&calls, kValid}, u"second")
                ->AddRule(8, nullptr)
                ->AddRule(9, nullptr, u""),
            rules);
  EXPECT_EQ(rules->defaults(), (std::map<FieldId, std::u16string>{{7, u"first"}}));

  std::shared_ptr<RuleChecker> checker = RuleChecker::Create(rules);
  EXPECT_EQ(checker->Get(7), u"first");  // defaults are stored without validation
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(checker->Validate(7, u"x"), kInvalid);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(checker->Validate(8, u"anything"), kValid);  // a null validator accepts
  EXPECT_EQ(checker->Validate(10, u"x"), kNoRule);
  EXPECT_EQ(checker->Get(9), u"");
}

TEST_F(FieldRulesTest, CheckerNeedsARuleSet) {
  try {
    RuleChecker::Create(nullptr);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid Argument : rule is NULL.");
  }
}

TEST_F(FieldRulesTest, ValidateAndSetStoresOnlyAcceptedValues) {
  int calls = 0;
  std::shared_ptr<RuleSet> rules = RuleSet::Create();
  rules->AddRule(0, GetFieldValidator(0, true, true))
      ->AddRule(1, CountingValidator{&calls, kValid})
      ->AddRule(2, CountingValidator{&calls, kInvalid}, u"kept");
  std::shared_ptr<RuleChecker> checker = RuleChecker::Create(rules);

  EXPECT_EQ(checker->ValidateAndSet(0, u""), kRequiredEmpty);
  EXPECT_EQ(checker->Get(0), u"");
  EXPECT_EQ(checker->ValidateAndSet(0, u"Smith"), kValid);
  EXPECT_EQ(checker->Get(0), u"Smith");

  EXPECT_EQ(checker->ValidateAndSet(1, u"v"), kValid);
  EXPECT_EQ(checker->ValidateAndSet(1, u"v"), kValid);  // same value: not validated again
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(checker->ValidateAndSet(1, u"V"), kValid);  // case counts
  EXPECT_EQ(calls, 2);

  EXPECT_EQ(checker->ValidateAndSet(2, u"new"), kInvalid);
  EXPECT_EQ(checker->Get(2), u"kept");
  EXPECT_EQ(checker->ValidateAndSet(2, u"kept"), kValid);  // equal to the current value
  EXPECT_EQ(checker->ValidateAndSet(3, u"x"), kNoRule);
  EXPECT_EQ(checker->Get(3), u"");

  EXPECT_EQ(checker->Set(2, u""), kValid);
  EXPECT_EQ(checker->Get(2), u"");
  EXPECT_EQ(checker->ValidateAndSet(2, u""), kInvalid);  // an empty value is always validated
}

struct ValidatorCase {
  FieldId id;
  std::u16string value;
  ValidationResult expected;
  bool honorifics_off = true;
  bool isdn_lines_off = true;
};

void ExpectValidators(const std::vector<ValidatorCase>& cases,
                      const std::map<FieldId, std::u16string>& others = {}) {
  std::shared_ptr<RuleSet> rules = RuleSet::Create();
  for (const auto& [id, value] : others) rules->AddRule(id, nullptr, value);
  std::shared_ptr<RuleChecker> checker = RuleChecker::Create(rules);
  for (const ValidatorCase& c : cases) {
    const FieldValidator validator = GetFieldValidator(c.id, c.honorifics_off, c.isdn_lines_off);
    ASSERT_TRUE(validator);
    EXPECT_EQ(validator(c.value, checker.get()), c.expected)
        << "id " << c.id << ", value " << Narrow(c.value) << ", honorifics off " << c.honorifics_off
        << ", ISDN lines off " << c.isdn_lines_off;
  }
}

TEST_F(FieldRulesTest, NameFields) {
  const std::u16string s64(64, u'a');
  ExpectValidators({
      {0, u"", kRequiredEmpty},
      {0, u"John Smith", kValid},
      {0, s64, kValid},
      {0, s64 + u"a", kInvalid},
      {0, u"Ren\u00E9", kValid},       // in code page 1252
      {0, u"\u65E5\u672C", kInvalid},  // not in code page 1252
      {0, u"\u0100", kInvalid},        // no best fit to "A"
      {2, u"", kValid},
      {2, s64, kValid},
      {2, s64 + u"a", kInvalid},
      {4, u"Sales", kValid},
      {4, u"\u20AC", kValid},
      {4, u"\U0001F600", kInvalid},
      {1, u"", kValid},
      {1, u"smith", kValid},
      {1, u"\u30B9", kInvalid},  // katakana is no reading
  });
}

TEST_F(FieldRulesTest, NameFieldsRefuseControlCharacters) {
  // U+0007 separates the parts of the destination list; a name must not carry it.
  for (const FieldId id : {0, 1, 2, 3, 4}) {
    for (const std::u16string& value : {std::u16string(u"a\u0007"
                                                       u"123"),
                                        std::u16string(u"\t"), std::u16string(u"a\nb"),
                                        std::u16string(1, u'\0'), std::u16string(u"\u001F")}) {
      ExpectValidators({{id, value, kInvalid}}, {{2, u"Company"}});
    }
  }
  ExpectValidators(
      {{5, u"\u0007", kInvalid, true}, {5, u"\u0007", kInvalid, false}, {0, u"a\u007F", kValid}});
}

TEST_F(FieldRulesTest, ReadingOfField2NeedsField2) {
  ExpectValidators({{3, u"reading", kDependencyMissing}, {3, u"", kValid}});
  ExpectValidators({{3, u"reading", kValid}, {3, u"\u30B9", kInvalid}, {3, u"", kValid}},
                   {{2, u"Company"}});
  EXPECT_EQ(GetFieldValidator(3, true, true)(u"", nullptr), kDependencyMissing);
}

TEST_F(FieldRulesTest, Honorifics) {
  ExpectValidators({
      {5, u"", kValid, false},
      {5, u"\u69D8", kValid, false},
      {5, u"\u6BBF", kValid, false},
      {5, u"\u5FA1\u4E2D", kValid, false},
      {5, u"Mr.", kInvalid, false},
      {5, u"\u69D8 ", kInvalid, false},
      {5, u"Mr.", kValid, true},
      {5, u"\u5FA1\u4E2D", kValid, true},
  });
}

TEST_F(FieldRulesTest, FaxNumberNeedsALineType) {
  ExpectValidators({{100, u"", kValid}, {100, u"123", kFaxNumberWithoutLineType}});
  EXPECT_EQ(GetFieldValidator(100, true, true)(u"123", nullptr), kFaxNumberWithoutLineType);
  ExpectValidators({{100, u"123456789012345678901234567890", kValid},
                    {100, u"1234567890123456789012345678901", kInvalid},
                    {100, u"12-3", kInvalid},
                    {100, u"", kValid}},
                   {{101, u"cloudfax"}});
  ExpectValidators({{100, u"12-3S4", kValid}, {100, u"123P1W2", kValid}, {100, u"123U1", kInvalid}},
                   {{101, u"g3"}});
  ExpectValidators({{100, u"123U1/2", kValid}, {100, u"123S1", kInvalid}}, {{101, u"g4"}});
}

TEST_F(FieldRulesTest, LineTypesSwitchesAndNumbers) {
  ExpectValidators({
      {101, u"g3", kValid},
      {101, u"g3_2", kValid},
      {101, u"g3_3", kValid},
      {101, u"g3out", kValid},
      {101, u"g3in", kValid},
      {101, u"cloudfax", kValid},
      {101, u"g4", kInvalid},
      {101, u"ig3", kInvalid},
      {101, u"g4", kValid, true, false},
      {101, u"ig3", kValid, true, false},
      {101, u"G3", kInvalid, true, false},
      {101, u"", kInvalid, true, false},
      {101, u"mail", kInvalid, true, false},
      {200, u"", kValid},
      {200, u"user@example.com", kValid},
      {200, u"user@@example.com", kInvalid},
      {201, u"on", kValid},
      {201, u"off", kValid},
      {201, u"On", kInvalid},
      {201, u"on ", kInvalid},
      {201, u"", kInvalid},
      {401, u"off", kValid},
      {401, u"OFF", kInvalid},
      {301, u"h323", kValid},
      {301, u"sip", kValid},
      {301, u"SIP", kInvalid},
      {400, u"", kValid},
      {400, u"0", kInvalid},
      {400, u"1", kValid},
      {400, u"50000", kValid},
      {400, u"50001", kInvalid},
      {400, u"00012", kValid},
      {999, u"", kDependencyMissing},
      {6, u"x", kDependencyMissing},
      {300, u"x", kDependencyMissing},
  });
}

TEST_F(FieldRulesTest, DestinationRuleSet) {
  std::shared_ptr<RuleChecker> plain = RuleChecker::Create(CreateDestinationRuleSet(true, true));
  EXPECT_EQ(plain->Validate(0, u""), kRequiredEmpty);
  EXPECT_EQ(plain->Validate(2, u"Company"), kValid);
  EXPECT_EQ(plain->Validate(4, u"Sales"), kValid);
  EXPECT_EQ(plain->Validate(5, u"\u69D8"), kNoRule);
  EXPECT_EQ(plain->Validate(1, u""), kNoRule);
  EXPECT_EQ(plain->Validate(3, u""), kNoRule);
  EXPECT_EQ(plain->Validate(100, u""), kNoRule);

  std::shared_ptr<RuleChecker> japanese =
      RuleChecker::Create(CreateDestinationRuleSet(false, false));
  EXPECT_EQ(japanese->Validate(5, u"\u69D8"), kValid);
  EXPECT_EQ(japanese->Validate(5, u"Mr."), kInvalid);
  EXPECT_TRUE(CreateDestinationRuleSet(false, false)->defaults().empty());
}

TEST_F(FieldRulesJapaneseTest, AnsiCheckCountsBytesOfTheSystemCodePage) {
  const std::u16string kanji_32(32, u'\u65E5');
  ExpectValidators({
      {0, kanji_32, kValid},
      {0, kanji_32 + u'\u65E5', kInvalid},
      {0, std::u16string(31, u'\u65E5') + u"ab", kValid},
      {0, std::u16string(31, u'\u65E5') + u"abc", kInvalid},
      {0, std::u16string(64, u'\uFF71'), kValid},  // half-width katakana: one byte each
      {0, u"\uD55C", kInvalid},                    // Hangul is not in code page 932
      {2, u"\u00E9", kInvalid},
  });
}

TEST_F(FieldRulesJapaneseTest, KanaReadings) {
  ExpectValidators(
      {
          {1, u"\u3084\u307E\u3060 \u305F\u308D\u3046", kValid},
          {1, u"\u3084\u307E\u3060\u3000\u305F\u308D\u3046", kValid},  // ideographic space
          {1, u"\u30FC\u3041\u309E", kValid},
          {1, u"yamada-1", kValid},
          {1, u"\u30E4\u30DE\u30C0", kInvalid},  // katakana
          {1, u"\u5C71\u7530", kInvalid},        // kanji
          {3, u"\u3084\u307E\u3060", kValid},
      },
      {{2, u"\u5C71\u7530"}});
}

}  // namespace
}  // namespace faxapi::addressbook
