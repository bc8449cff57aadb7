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

std::string Narrow(const WString& text) {
  std::string result;
  for (const WCHAR unit : text) {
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
  void SetUp() override { FAXAPI_SKIP_UNLESS_SET_UP(machine_); }

 private:
  ScopedMachine machine_;
};

class FieldRulesJapaneseTest : public FieldRulesTest {
 protected:
  FieldRulesJapaneseTest() : FieldRulesTest(932) {}
};

class FieldRulesUtf8Test : public FieldRulesTest {
 protected:
  FieldRulesUtf8Test() : FieldRulesTest(65001) {}
};

// A validator that counts its calls and answers a fixed result.
struct CountingValidator {
  int* calls;
  ValidationResult answer;
  ValidationResult operator()(const WString&, const RuleChecker*) const {
    ++*calls;
    return answer;
  }
};

TEST_F(FieldRulesTest, AddRuleChainsAndKeepsTheFirstRuleAndDefault) {
  std::shared_ptr<RuleSet> rules = RuleSet::Create();
  int calls = 0;
  EXPECT_EQ(rules->AddRule(7, CountingValidator{&calls, kInvalid}, WT("first"))
                ->AddRule(7, CountingValidator{&calls, kValid}, WT("second"))
                ->AddRule(8, nullptr)
                ->AddRule(9, nullptr, WT("")),
            rules);
  EXPECT_EQ(rules->defaults(), (std::map<FieldId, WString>{{7, WT("first")}}));

  std::shared_ptr<RuleChecker> checker = RuleChecker::Create(rules);
  EXPECT_EQ(checker->Get(7), WT("first"));  // defaults are stored without validation
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(checker->Validate(7, WT("x")), kInvalid);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(checker->Validate(8, WT("anything")), kValid);  // a null validator accepts
  EXPECT_EQ(checker->Validate(10, WT("x")), kNoRule);
  EXPECT_EQ(checker->Get(9), WT(""));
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
      ->AddRule(2, CountingValidator{&calls, kInvalid}, WT("kept"));
  std::shared_ptr<RuleChecker> checker = RuleChecker::Create(rules);

  EXPECT_EQ(checker->ValidateAndSet(0, WT("")), kRequiredEmpty);
  EXPECT_EQ(checker->Get(0), WT(""));
  EXPECT_EQ(checker->ValidateAndSet(0, WT("Smith")), kValid);
  EXPECT_EQ(checker->Get(0), WT("Smith"));

  EXPECT_EQ(checker->ValidateAndSet(1, WT("v")), kValid);
  EXPECT_EQ(checker->ValidateAndSet(1, WT("v")), kValid);  // same value: not validated again
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(checker->ValidateAndSet(1, WT("V")), kValid);  // case counts
  EXPECT_EQ(calls, 2);

  EXPECT_EQ(checker->ValidateAndSet(2, WT("new")), kInvalid);
  EXPECT_EQ(checker->Get(2), WT("kept"));
  EXPECT_EQ(checker->ValidateAndSet(2, WT("kept")), kValid);  // equal to the current value
  EXPECT_EQ(checker->ValidateAndSet(3, WT("x")), kNoRule);
  EXPECT_EQ(checker->Get(3), WT(""));

  EXPECT_EQ(checker->Set(2, WT("")), kValid);
  EXPECT_EQ(checker->Get(2), WT(""));
  EXPECT_EQ(checker->ValidateAndSet(2, WT("")), kInvalid);  // an empty value is always validated
}

struct ValidatorCase {
  FieldId id;
  WString value;
  ValidationResult expected;
  bool honorifics_off = true;
  bool isdn_lines_off = true;
};

void ExpectValidators(const std::vector<ValidatorCase>& cases,
                      const std::map<FieldId, WString>& others = {}) {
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
  const WString s64(64, WT('a'));
  ExpectValidators({
      {0, WT(""), kRequiredEmpty},
      {0, WT("John Smith"), kValid},
      {0, s64, kValid},
      {0, s64 + WT("a"), kInvalid},
      {0, WT("Ren\u00E9"), kValid},       // in code page 1252
      {0, WT("\u65E5\u672C"), kInvalid},  // not in code page 1252
      {0, WT("\u0100"), kInvalid},        // no best fit to "A"
      {2, WT(""), kValid},
      {2, s64, kValid},
      {2, s64 + WT("a"), kInvalid},
      {4, WT("Sales"), kValid},
      {4, WT("\u20AC"), kValid},
      {4, WT("\U0001F600"), kInvalid},
      {1, WT(""), kValid},
      {1, WT("smith"), kValid},
      {1, WT("\u30B9"), kInvalid},  // katakana is no reading
  });
}

TEST_F(FieldRulesTest, NameFieldsRefuseControlCharacters) {
  // U+0007 separates the parts of the destination list; a name must not carry it.
  for (const FieldId id : {0, 1, 2, 3, 4}) {
    for (const WString& value :
         {WString(WT("a\u0007") WT("123")), WString(WT("\t")), WString(WT("a\nb")),
          WString(1, WT('\0')), WString(WT("\u001F"))}) {
      ExpectValidators({{id, value, kInvalid}}, {{2, WT("Company")}});
    }
  }
  ExpectValidators({{5, WT("\u0007"), kInvalid, true},
                    {5, WT("\u0007"), kInvalid, false},
                    {0, WT("a\u007F"), kValid}});
}

TEST_F(FieldRulesTest, ReadingOfField2NeedsField2) {
  ExpectValidators({{3, WT("reading"), kDependencyMissing}, {3, WT(""), kValid}});
  ExpectValidators({{3, WT("reading"), kValid}, {3, WT("\u30B9"), kInvalid}, {3, WT(""), kValid}},
                   {{2, WT("Company")}});
  EXPECT_EQ(GetFieldValidator(3, true, true)(WT(""), nullptr), kDependencyMissing);
}

TEST_F(FieldRulesTest, Honorifics) {
  ExpectValidators({
      {5, WT(""), kValid, false},
      {5, WT("\u69D8"), kValid, false},
      {5, WT("\u6BBF"), kValid, false},
      {5, WT("\u5FA1\u4E2D"), kValid, false},
      {5, WT("Mr."), kInvalid, false},
      {5, WT("\u69D8 "), kInvalid, false},
      {5, WT("Mr."), kValid, true},
      {5, WT("\u5FA1\u4E2D"), kValid, true},
  });
}

TEST_F(FieldRulesTest, FaxNumberNeedsALineType) {
  ExpectValidators({{100, WT(""), kValid}, {100, WT("123"), kFaxNumberWithoutLineType}});
  EXPECT_EQ(GetFieldValidator(100, true, true)(WT("123"), nullptr), kFaxNumberWithoutLineType);
  ExpectValidators({{100, WT("123456789012345678901234567890"), kValid},
                    {100, WT("1234567890123456789012345678901"), kInvalid},
                    {100, WT("12-3"), kInvalid},
                    {100, WT(""), kValid}},
                   {{101, WT("cloudfax")}});
  ExpectValidators(
      {{100, WT("12-3S4"), kValid}, {100, WT("123P1W2"), kValid}, {100, WT("123U1"), kInvalid}},
      {{101, WT("g3")}});
  ExpectValidators({{100, WT("123U1/2"), kValid}, {100, WT("123S1"), kInvalid}}, {{101, WT("g4")}});
}

TEST_F(FieldRulesTest, LineTypesSwitchesAndNumbers) {
  ExpectValidators({
      {101, WT("g3"), kValid},
      {101, WT("g3_2"), kValid},
      {101, WT("g3_3"), kValid},
      {101, WT("g3out"), kValid},
      {101, WT("g3in"), kValid},
      {101, WT("cloudfax"), kValid},
      {101, WT("g4"), kInvalid},
      {101, WT("ig3"), kInvalid},
      {101, WT("g4"), kValid, true, false},
      {101, WT("ig3"), kValid, true, false},
      {101, WT("G3"), kInvalid, true, false},
      {101, WT(""), kInvalid, true, false},
      {101, WT("mail"), kInvalid, true, false},
      {200, WT(""), kValid},
      {200, WT("user@example.com"), kValid},
      {200, WT("user@@example.com"), kInvalid},
      {201, WT("on"), kValid},
      {201, WT("off"), kValid},
      {201, WT("On"), kInvalid},
      {201, WT("on "), kInvalid},
      {201, WT(""), kInvalid},
      {401, WT("off"), kValid},
      {401, WT("OFF"), kInvalid},
      {301, WT("h323"), kValid},
      {301, WT("sip"), kValid},
      {301, WT("SIP"), kInvalid},
      {400, WT(""), kValid},
      {400, WT("0"), kInvalid},
      {400, WT("1"), kValid},
      {400, WT("50000"), kValid},
      {400, WT("50001"), kInvalid},
      {400, WT("00012"), kValid},
      {999, WT(""), kDependencyMissing},
      {6, WT("x"), kDependencyMissing},
      {300, WT("x"), kDependencyMissing},
  });
}

TEST_F(FieldRulesTest, DestinationRuleSet) {
  std::shared_ptr<RuleChecker> plain = RuleChecker::Create(CreateDestinationRuleSet(true, true));
  EXPECT_EQ(plain->Validate(0, WT("")), kRequiredEmpty);
  EXPECT_EQ(plain->Validate(2, WT("Company")), kValid);
  EXPECT_EQ(plain->Validate(4, WT("Sales")), kValid);
  EXPECT_EQ(plain->Validate(5, WT("\u69D8")), kNoRule);
  EXPECT_EQ(plain->Validate(1, WT("")), kNoRule);
  EXPECT_EQ(plain->Validate(3, WT("")), kNoRule);
  EXPECT_EQ(plain->Validate(100, WT("")), kNoRule);

  std::shared_ptr<RuleChecker> japanese =
      RuleChecker::Create(CreateDestinationRuleSet(false, false));
  EXPECT_EQ(japanese->Validate(5, WT("\u69D8")), kValid);
  EXPECT_EQ(japanese->Validate(5, WT("Mr.")), kInvalid);
  EXPECT_TRUE(CreateDestinationRuleSet(false, false)->defaults().empty());
}

TEST_F(FieldRulesJapaneseTest, AnsiCheckCountsBytesOfTheSystemCodePage) {
  const WString kanji_32(32, WT('\u65E5'));
  ExpectValidators({
      {0, kanji_32, kValid},
      {0, kanji_32 + WT('\u65E5'), kInvalid},
      {0, WString(31, WT('\u65E5')) + WT("ab"), kValid},
      {0, WString(31, WT('\u65E5')) + WT("abc"), kInvalid},
      {0, WString(64, WT('\uFF71')), kValid},  // half-width katakana: one byte each
      {0, WT("\uD55C"), kInvalid},             // Hangul is not in code page 932
      {2, WT("\u00E9"), kInvalid},
  });
}

// UTF-8 has every character: only the length in bytes and a lone surrogate fail.
TEST_F(FieldRulesUtf8Test, AnsiCheckTakesEveryWellFormedTextOf64Bytes) {
  const WString s64(64, WT('a'));
  WString emoji_16;
  for (int i = 0; i < 16; ++i) emoji_16 += WT("\U0001F600");
  ExpectValidators({
      {0, WT("Ren\u00E9"), kValid},
      {0, WT("\u0100"), kValid},
      {0, WT("\u65E5\u672C\uD55C"), kValid},
      {0, WT("\U0001F600"), kValid},
      {0, s64, kValid},
      {0, s64 + WT("a"), kInvalid},
      {0, WString(21, WT('\u65E5')) + WT("a"), kValid},  // 64 bytes
      {0, WString(22, WT('\u65E5')), kInvalid},          // 66 bytes
      {0, emoji_16, kValid},                             // four bytes for two units
      {0, emoji_16 + WT("a"), kInvalid},
      {0, WT("a\xD800"), kInvalid},
      {0, WT("\xDC00") WT("a"), kInvalid},
      {2, WT("\u00E9"), kValid},
      {4, WT("\U0001F600\U0001F600"), kValid},
  });
}

TEST_F(FieldRulesJapaneseTest, KanaReadings) {
  ExpectValidators(
      {
          {1, WT("\u3084\u307E\u3060 \u305F\u308D\u3046"), kValid},
          {1, WT("\u3084\u307E\u3060\u3000\u305F\u308D\u3046"), kValid},  // ideographic space
          {1, WT("\u30FC\u3041\u309E"), kValid},
          {1, WT("yamada-1"), kValid},
          {1, WT("\u30E4\u30DE\u30C0"), kInvalid},  // katakana
          {1, WT("\u5C71\u7530"), kInvalid},        // kanji
          {3, WT("\u3084\u307E\u3060"), kValid},
      },
      {{2, WT("\u5C71\u7530")}});
}

}  // namespace
}  // namespace faxapi::addressbook
