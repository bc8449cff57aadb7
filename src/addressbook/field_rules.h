// Field rules: which validator checks each field of an entry, and the entry's current values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/platform.h"

namespace faxapi::addressbook {

using FieldId = std::uint16_t;

enum ValidationResult : int {
  kValid = 0,
  kInvalid = 1,
  kRequiredEmpty = 2,
  kDependencyMissing = 3,  // also: no validator for the id
  kFaxNumberWithoutLineType = 5,
  kNoRule = 6,  // also: no checker
};

class RuleChecker;

// Checks one value; validators that look at another field read it through the checker, which
// may be null.
using FieldValidator =
    std::function<ValidationResult(const WString& value, const RuleChecker* checker)>;

class RuleSet : public std::enable_shared_from_this<RuleSet> {
 public:
  // Raises "Bad Allocation" when the object cannot be made.
  static std::shared_ptr<RuleSet> Create();

  // Adds a rule (a null validator accepts everything) and a non-empty default. An id keeps its
  // first rule and its first default. Returns the rule set, for chaining.
  std::shared_ptr<RuleSet> AddRule(FieldId id, FieldValidator validator,
                                   const WString& default_value = WT(""));

  // Null when the id has no rule.
  const FieldValidator* Rule(FieldId id) const;
  const std::map<FieldId, WString>& defaults() const { return defaults_; }

 private:
  RuleSet() = default;

  std::map<FieldId, FieldValidator> rules_;
  std::map<FieldId, WString> defaults_;
};

// The current values of one entry, checked against a rule set.
class RuleChecker {
 public:
  // A checker holding the set's defaults. Raises std::invalid_argument for an empty rule set.
  static std::shared_ptr<RuleChecker> Create(std::shared_ptr<RuleSet> rules);
  virtual ~RuleChecker() = default;
  RuleChecker(const RuleChecker&) = delete;
  RuleChecker& operator=(const RuleChecker&) = delete;

  // The current value; empty when the id has none.
  WString Get(FieldId id) const;
  // kNoRule when the set has no rule for the id, else the validator's answer.
  ValidationResult Validate(FieldId id, const WString& value) const;
  // Validates and stores the value; a refused value leaves the old one. The current non-empty
  // value given again answers kValid without validating.
  ValidationResult ValidateAndSet(FieldId id, const WString& value);
  // Stores the value without validating it.
  ValidationResult Set(FieldId id, const WString& value);

 private:
  explicit RuleChecker(std::shared_ptr<RuleSet> rules) : rules_(std::move(rules)) {}

  std::shared_ptr<RuleSet> rules_;
  std::map<FieldId, WString> values_;
};

// Whether the text converts to the system code page without substitution, in at most 64 bytes.
bool IsAnsiText(const WString& text);
// Whether the text holds only hiragana, the prolonged-sound mark, printable ASCII and blanks.
bool IsKanaReading(const WString& text);

// The validator of a field id. honorifics_off: the wording language is not Japanese;
// isdn_lines_off: the printer's "destination" is not "dom".
FieldValidator GetFieldValidator(FieldId id, bool honorifics_off, bool isdn_lines_off);

// The rules of a destination's name fields (0, 2, 4 and, with honorifics, 5).
std::shared_ptr<RuleSet> CreateDestinationRuleSet(bool honorifics_off, bool isdn_lines_off);

}  // namespace faxapi::addressbook
