#include "addressbook/field_rules.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string_view>

#include "addressbook/address_grammar.h"
#include "addressbook/expressions.h"
#include "core/make_shared_or_throw.h"
#include "core/platform.h"

namespace faxapi::addressbook {
namespace {

constexpr std::size_t kMaxAnsiBytes = 64;

template <std::size_t N>
bool IsOneOf(const WString& value, const std::array<WStringView, N>& list) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// U+0007 separates the parts of the destination list text, so no name may hold a control
// character of C0.
bool HasControlCharacter(const WString& text) {
  return std::any_of(text.begin(), text.end(), [](WCHAR unit) { return unit < 0x20; });
}

ValidationResult Check(bool passed) { return passed ? kValid : kInvalid; }

// Field 0: a required name.
ValidationResult ValidateRequiredName(const WString& value, const RuleChecker*) {
  if (value.empty()) return kRequiredEmpty;
  return Check(!HasControlCharacter(value) && IsAnsiText(value));
}

// Fields 2 and 4: optional names.
ValidationResult ValidateName(const WString& value, const RuleChecker*) {
  return Check(!HasControlCharacter(value) && IsAnsiText(value));
}

// Field 1: the reading of a name.
ValidationResult ValidateReading(const WString& value, const RuleChecker*) {
  return Check(!HasControlCharacter(value) && IsAnsiText(value) && IsKanaReading(value));
}

// Field 3: the reading of field 2, which it needs.
ValidationResult ValidateDependentReading(const WString& value, const RuleChecker* checker) {
  if (checker == nullptr || (!value.empty() && checker->Get(2).empty())) {
    return kDependencyMissing;
  }
  return ValidateReading(value, checker);
}

// Field 5: the honorific.
ValidationResult ValidateHonorific(const WString& value, const RuleChecker*) {
  static constexpr std::array<WStringView, 4> kHonorifics = {WT(""), WT("\u69D8"), WT("\u6BBF"),
                                                             WT("\u5FA1\u4E2D")};
  return Check(IsOneOf(value, kHonorifics));
}

ValidationResult ValidateWithoutHonorific(const WString& value, const RuleChecker*) {
  return Check(!HasControlCharacter(value));
}

// Field 100: a fax number, checked for the line type of field 101.
ValidationResult ValidateFaxNumber(const WString& value, const RuleChecker* checker) {
  if (value.empty()) return kValid;
  const WString line_name = checker != nullptr ? checker->Get(101) : WString();
  if (line_name.empty()) return kFaxNumberWithoutLineType;
  return Check(IsFaxNumberValidForLine(value, line_name));
}

// Field 101: a line type.
ValidationResult ValidateDomesticLineType(const WString& value, const RuleChecker*) {
  static constexpr std::array<WStringView, 6> kLines = {WT("g3"),    WT("g3_2"), WT("g3_3"),
                                                        WT("g3out"), WT("g3in"), WT("cloudfax")};
  return Check(IsOneOf(value, kLines));
}

ValidationResult ValidateLineType(const WString& value, const RuleChecker*) {
  static constexpr std::array<WStringView, 8> kLines = {WT("g3"),  WT("g3_2"),    WT("g3_3"),
                                                        WT("g4"),  WT("g3out"),   WT("g3in"),
                                                        WT("ig3"), WT("cloudfax")};
  return Check(IsOneOf(value, kLines));
}

// Field 200: an e-mail address.
ValidationResult ValidateEmail(const WString& value, const RuleChecker*) {
  return Check(value.empty() || IsValidEmailAddress(value));
}

// Fields 201 and 401: a switch.
ValidationResult ValidateSwitch(const WString& value, const RuleChecker*) {
  return Check(value == WT("off") || value == WT("on"));
}

// Field 301: an IP-fax protocol.
ValidationResult ValidateProtocol(const WString& value, const RuleChecker*) {
  return Check(value == WT("h323") || value == WT("sip"));
}

// Field 400: a machine address-book number.
ValidationResult ValidateMachineNumber(const WString& value, const RuleChecker*) {
  return Check(value.empty() || IsValidMachineNumber(value));
}

ValidationResult AcceptAll(const WString&, const RuleChecker*) { return kValid; }

ValidationResult NoValidator(const WString&, const RuleChecker*) { return kDependencyMissing; }

}  // namespace

std::shared_ptr<RuleSet> RuleSet::Create() { return MakeSharedOrThrow(new (std::nothrow) RuleSet); }

std::shared_ptr<RuleSet> RuleSet::AddRule(FieldId id, FieldValidator validator,
                                          const WString& default_value) {
  rules_.emplace(id, validator ? std::move(validator) : FieldValidator(AcceptAll));
  if (!default_value.empty()) defaults_.emplace(id, default_value);
  return shared_from_this();
}

const FieldValidator* RuleSet::Rule(FieldId id) const {
  const auto found = rules_.find(id);
  return found != rules_.end() ? &found->second : nullptr;
}

std::shared_ptr<RuleChecker> RuleChecker::Create(std::shared_ptr<RuleSet> rules) {
  if (!rules) throw std::invalid_argument("Invalid Argument : rule is NULL.");
  std::shared_ptr<RuleChecker> result = MakeSharedOrThrow(new (std::nothrow) RuleChecker(rules));
  for (const auto& [id, value] : rules->defaults()) result->Set(id, value);
  return result;
}

WString RuleChecker::Get(FieldId id) const {
  const auto found = values_.find(id);
  return found != values_.end() ? found->second : WString();
}

ValidationResult RuleChecker::Validate(FieldId id, const WString& value) const {
  const FieldValidator* validator = rules_->Rule(id);
  return validator != nullptr ? (*validator)(value, this) : kNoRule;
}

ValidationResult RuleChecker::ValidateAndSet(FieldId id, const WString& value) {
  const auto current = values_.find(id);
  if (current != values_.end() && !current->second.empty() && current->second == value) {
    return kValid;
  }
  const ValidationResult result = Validate(id, value);
  if (result != kValid) return result;
  return Set(id, value);
}

ValidationResult RuleChecker::Set(FieldId id, const WString& value) {
  values_[id] = value;
  return kValid;
}

bool IsAnsiText(const WString& text) {
  if (text.empty()) return true;
  // Every unit of a text that converts without substitution takes at least one byte.
  if (text.size() > kMaxAnsiBytes) return false;
  char converted[kMaxAnsiBytes * 3];  // three bytes per unit at most, in any code page
  const int length = static_cast<int>(text.size());
  if (GetACP() == CP_UTF8) {
    // UTF-8 has every character and takes no default character; only a lone surrogate fails.
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                            converted, sizeof(converted), nullptr, nullptr);
    return written > 0 && written <= static_cast<int>(kMaxAnsiBytes);
  }
  const char substitute = '?';
  BOOL substituted = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length,
                                          converted, sizeof(converted), &substitute, &substituted);
  return written > 0 && written <= static_cast<int>(kMaxAnsiBytes) && !substituted;
}

bool IsKanaReading(const WString& text) { return text.empty() || KanaReadingRegex().Match(text); }

FieldValidator GetFieldValidator(FieldId id, bool honorifics_off, bool isdn_lines_off) {
  switch (id) {
    case 0:
      return ValidateRequiredName;
    case 1:
      return ValidateReading;
    case 2:
    case 4:
      return ValidateName;
    case 3:
      return ValidateDependentReading;
    case 5:
      return honorifics_off ? ValidateWithoutHonorific : ValidateHonorific;
    case 100:
      return ValidateFaxNumber;
    case 101:
      return isdn_lines_off ? ValidateDomesticLineType : ValidateLineType;
    case 200:
      return ValidateEmail;
    case 201:
    case 401:
      return ValidateSwitch;
    case 301:
      return ValidateProtocol;
    case 400:
      return ValidateMachineNumber;
    default:
      return NoValidator;
  }
}

std::shared_ptr<RuleSet> CreateDestinationRuleSet(bool honorifics_off, bool isdn_lines_off) {
  std::shared_ptr<RuleSet> rules = RuleSet::Create();
  for (const FieldId id : {FieldId{0}, FieldId{2}, FieldId{4}}) {
    rules->AddRule(id, GetFieldValidator(id, honorifics_off, isdn_lines_off));
  }
  if (!honorifics_off) rules->AddRule(5, GetFieldValidator(5, honorifics_off, isdn_lines_off));
  return rules;
}

}  // namespace faxapi::addressbook
