#include "addressbook/address_grammar.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "addressbook/destination.h"
#include "addressbook/expressions.h"

namespace faxapi::addressbook {
namespace {

constexpr std::size_t kMaxFaxNumber = 128;
constexpr std::size_t kMaxFaxNumberWithDialOptions = 127;
constexpr std::size_t kMaxCloudFaxNumber = 30;
constexpr std::size_t kMaxIpAddress = 128;
constexpr std::size_t kMaxEmailAddress = 128;
constexpr unsigned kMaxMachineNumber = 50000;

constexpr WStringView kOptionLetters = WT("/IPSUWipsuw");
constexpr WCHAR kFormatLetters[] = {WT('P'), WT('W'), WT('S'), WT('I'), WT('U'), WT('/')};

// The line name of each type whose address is a fax number; empty for the other types.
constexpr std::array<WStringView, 16> kFaxLineNames = {
    WT("g3"),   WT("g4"), WT(""), WT("ext"), WT("ig3"), WT("g3_2"), WT("g3_3"), WT("g3out"),
    WT("g3in"), WT(""),   WT(""), WT(""),    WT(""),    WT(""),     WT(""),     WT("cloudfax")};

}  // namespace

int DialOptions::IndexOf(WCHAR letter) {
  const WCHAR upper = letter >= WT('a') && letter <= WT('z') ? letter - WT('a') + WT('A') : letter;
  const std::size_t index = WStringView(kFormatLetters, std::size(kFormatLetters)).find(upper);
  return index != WStringView::npos ? static_cast<int>(index) : kInvalid;
}

bool DialOptions::Parse(const WString& suffix) {
  Clear();
  std::size_t position = 0;
  while (position < suffix.size()) {
    const int index = IndexOf(suffix[position]);
    const std::size_t value_start = position + 1;
    const std::size_t value_end =
        std::min(suffix.find_first_of(kOptionLetters, value_start), suffix.size());
    WString value = suffix.substr(value_start, value_end - value_start);
    SharedRegex* pattern = OptionValueRegex(index);
    if (pattern == nullptr || !pattern->Match(value) || !Add(index, std::move(value))) {
      Clear();
      return false;
    }
    position = value_end;
  }
  return true;
}

bool DialOptions::Add(int index, WString value) {
  if (!values_.emplace(index, std::move(value)).second) return false;
  order_.push_back(index);
  return true;
}

void DialOptions::Remove(int index) {
  values_.erase(index);
  order_.erase(std::remove(order_.begin(), order_.end(), index), order_.end());
}

void DialOptions::Clear() {
  values_.clear();
  order_.clear();
}

bool DialOptions::Before(int first, int second) const {
  const auto first_at = std::find(order_.begin(), order_.end(), first);
  const auto second_at = std::find(order_.begin(), order_.end(), second);
  return first_at != order_.end() && second_at != order_.end() && first_at < second_at;
}

bool DialOptions::CheckOrder() const {
  if (Has(kW) && !Before(kP, kW)) return false;
  if (Has(kI) && !Before(kS, kI)) return false;
  return true;
}

WString DialOptions::Format() const {
  WString text;
  for (const int index : order_) {
    text += kFormatLetters[index];
    text += values_.at(index);
  }
  return text;
}

namespace {

// The rules of a fax number's options beyond their own order.
bool FaxOptionsAllowed(const DialOptions& options, std::size_t number_length,
                       const WString& line_name) {
  if (!options.CheckOrder()) return false;
  if (options.Has(DialOptions::kU) && options.Has(DialOptions::kSlash) &&
      options.Before(DialOptions::kSlash, DialOptions::kU)) {
    return false;
  }
  const bool dial_control = options.Has(DialOptions::kP) || options.Has(DialOptions::kW) ||
                            options.Has(DialOptions::kS) || options.Has(DialOptions::kI);
  if (dial_control && (line_name == WT("g4") || number_length > kMaxFaxNumberWithDialOptions)) {
    return false;
  }
  const bool isdn_address = options.Has(DialOptions::kU) || options.Has(DialOptions::kSlash);
  return !isdn_address || line_name == WT("ig3") || line_name == WT("g4");
}

}  // namespace

bool CheckFaxNumber(const WString& number, const WString& line_name, WString& dial,
                    DialOptions& options) {
  dial.clear();
  options.Clear();
  if (line_name == WT("cloudfax")) {
    if (!IsValidCloudFaxNumber(number)) return false;
    dial = number;
    return true;
  }
  if (number.size() > kMaxFaxNumber) return false;
  std::vector<WString> parts;
  if (!DialSplitRegex().MatchCaptures(number, parts) || parts.size() != 3) return false;
  const WString& suffix = parts[2];
  if (!suffix.empty() &&
      !(options.Parse(suffix) && FaxOptionsAllowed(options, number.size(), line_name))) {
    options.Clear();
    return false;
  }
  dial = std::move(parts[1]);
  return true;
}

int NormalizeFaxAddress(const WString& number, const WString& line_name, WString& normalized) {
  WString dial;
  DialOptions options;
  if (!CheckFaxNumber(number, line_name, dial, options)) return kAddressInvalid;
  const bool pause = options.Has(DialOptions::kP);
  options.Remove(DialOptions::kP);
  options.Remove(DialOptions::kW);
  normalized = dial + options.Format();
  return pause ? kAddressValidWithPause : kAddressValid;
}

bool IsFaxNumberValidForLine(const WString& number, const WString& line_name) {
  WString dial;
  DialOptions options;
  return CheckFaxNumber(number, line_name, dial, options);
}

bool CheckIpAddress(const WString& address, WString& part, DialOptions& options) {
  part.clear();
  options.Clear();
  if (address.size() > kMaxIpAddress) return false;
  std::vector<WString> groups;
  if (!IpFaxAddressRegex().MatchCaptures(address, groups) || groups.size() != 3) return false;
  std::vector<WString> bracketed;
  const WString& host =
      BracketedPartRegex().MatchCaptures(groups[1], bracketed) && bracketed.size() == 2
          ? bracketed[1]
          : groups[1];
  if (MappedIpv6Regex().Match(host)) return false;
  const WString& option_text = groups[2];
  if (!option_text.empty()) {
    const bool allowed = options.Parse(option_text) && options.CheckOrder() &&
                         !options.Has(DialOptions::kU) && !options.Has(DialOptions::kSlash);
    if (!allowed) {
      options.Clear();
      return false;
    }
  }
  part = std::move(groups[1]);
  return true;
}

int NormalizeIpAddress(const WString& address, WString& normalized) {
  WString part;
  DialOptions options;
  if (!CheckIpAddress(address, part, options)) return kAddressInvalid;
  const bool pause = options.Has(DialOptions::kP);
  options.Remove(DialOptions::kP);
  options.Remove(DialOptions::kW);
  normalized = options.Empty() ? part : part + WT('^') + options.Format();
  return pause ? kAddressValidWithPause : kAddressValid;
}

bool IsValidEmailAddress(const WString& text) {
  if (text.empty() || text.size() > kMaxEmailAddress) return false;
  const std::size_t at = text.find(WT('@'));
  if (at == WString::npos) return EmailDotAtomRegex().Match(text);
  const WString local = text.substr(0, at);
  const WString domain = text.substr(at + 1);
  return EmailDotAtomRegex().Match(local) &&
         (EmailDotAtomRegex().Match(domain) || EmailDomainLiteralRegex().Match(domain));
}

int NormalizeEmailAddress(const WString& text, WString& normalized) {
  if (!IsValidEmailAddress(text)) return kAddressInvalid;
  normalized = text;
  return kAddressValid;
}

bool IsValidCloudFaxNumber(const WString& text) {
  return text.size() <= kMaxCloudFaxNumber && CloudFaxNumberRegex().Match(text);
}

bool IsValidMachineNumber(const WString& text) {
  if (!MachineNumberRegex().Match(text)) return false;
  unsigned value = 0;
  for (const WCHAR digit : text) value = value * 10 + (digit - WT('0'));
  return value >= 1 && value <= kMaxMachineNumber;
}

int NormalizeMachineNumber(const WString& text, WString& normalized) {
  if (!IsValidMachineNumber(text)) return kAddressInvalid;
  normalized = text;
  return kAddressValid;
}

int ValidateAddress(const WString& address, int type, WString& normalized) {
  normalized.clear();
  switch (type) {
    case Destination::kMail:
    case Destination::kSmtpDirect:
      return NormalizeEmailAddress(address, normalized);
    case Destination::kH323:
    case Destination::kSip:
      return NormalizeIpAddress(address, normalized);
    case Destination::kMachineFax:
    case Destination::kMachineMail:
    case Destination::kMachineIpFax:
      return NormalizeMachineNumber(address, normalized);
    default: {
      if (type < 0 || type >= static_cast<int>(kFaxLineNames.size())) return kAddressInvalid;
      const WStringView line_name = kFaxLineNames[type];
      if (line_name.empty()) return kAddressInvalid;
      return NormalizeFaxAddress(address, WString(line_name), normalized);
    }
  }
}

}  // namespace faxapi::addressbook
