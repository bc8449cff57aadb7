// The address grammars of every destination kind and the field validators, over UTF-16 input.
#include "addressbook/address_grammar.h"

#include <cstdio>

#include "addressbook/destination.h"
#include "addressbook/field_rules.h"
#include "fuzz_input.h"

using faxapi::WString;

using namespace faxapi::addressbook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  faxapi::fuzz::FuzzInput input(data, size);
  const int type = input.Byte() % (Destination::kCloudFax + 2);  // one past the last: unknown
  const std::uint8_t field_choice = input.Byte();
  const WString address = input.Text(512);
  const WString field_value = input.Text(512);

  WString normalized;
  const int result = ValidateAddress(address, type, normalized);
  FUZZ_ASSERT(result == kAddressValid || result == kAddressValidWithPause ||
              result == kAddressInvalid);
  if (result == kAddressInvalid) {
    FUZZ_ASSERT(normalized.empty());
  } else {
    // A normalised address is an address of its kind, and normalising it again changes nothing.
    WString again;
    FUZZ_ASSERT(ValidateAddress(normalized, type, again) != kAddressInvalid);
    FUZZ_ASSERT(again == normalized);
  }

  DialOptions options;
  if (!options.Parse(address)) FUZZ_ASSERT(options.Empty());

  const bool honorifics_off = field_choice & 0x40;
  const bool isdn_lines_off = field_choice & 0x80;
  const auto rules = CreateDestinationRuleSet(honorifics_off, isdn_lines_off);
  const auto checker = RuleChecker::Create(rules);
  const FieldId id = field_choice & 0x3F;
  const WString before = checker->Get(id);
  const ValidationResult validated = checker->Validate(id, field_value);
  const ValidationResult stored = checker->ValidateAndSet(id, field_value);
  if (before.empty() || field_value != before) FUZZ_ASSERT(stored == validated);
  FUZZ_ASSERT(checker->Get(id) == (stored == kValid ? field_value : before));
  return 0;
}
