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

constexpr std::u16string_view kOptionLetters = u"/IPSUWipsuw";
constexpr char16_t kFormatLetters[] = {u'P', u'W', u'S', u'I', u'U', u'/'};

// The line name of each type whose address is a fax number; empty for the other types.
constexpr std::array<std::u16string_view, 16> kFaxLineNames = {
    u"g3",   u"g4", u"", u"ext", u"ig3", u"g3_2", u"g3_3", u"g3out",
    u"g3in", u"",   u"", u"",    u"",    u"",     u"",     u"cloudfax"};

}  // namespace

int DialOptions::IndexOf(char16_t letter) {
  const char16_t upper = letter >= u'a' && letter <= u'z' ? letter - u'a' + u'A' : letter;
  const std::size_t index =
      std::u16string_view(kFormatLetters, std::size(kFormatLetters)).find(upper);
  return index != std::u16string_view::npos ? static_cast<int>(index) : kInvalid;
}

bool DialOptions::Parse(const std::u16string& suffix) {
  Clear();
  std::size_t position = 0;
  while (position < suffix.size()) {
    const int index = IndexOf(suffix[position]);
    const std::size_t value_start = position + 1;
    const std::size_t value_end =
        std::min(suffix.find_first_of(kOptionLetters, value_start), suffix.size());
    std::u16string value = suffix.substr(value_start, value_end - value_start);
    SharedRegex* pattern = OptionValueRegex(index);
    if (pattern == nullptr || !pattern->Match(value) || !Add(index, std::move(value))) {
      Clear();
      return false;
    }
    position = value_end;
  }
  return true;
}

bool DialOptions::Add(int index, std::u16string value) {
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

std::u16string DialOptions::Format() const {
  std::u16string text;
  for (const int index : order_) {
    text += kFormatLetters[index];
    text += values_.at(index);
  }
  return text;
}

namespace {

// The rules of a fax number's options beyond their own order.
bool FaxOptionsAllowed(const DialOptions& options, std::size_t number_length,
                       const std::u16string& line_name) {
  if (!options.CheckOrder()) return false;
  if (options.Has(DialOptions::kU) && options.Has(DialOptions::kSlash) &&
      options.Before(DialOptions::kSlash, DialOptions::kU)) {
    return false;
  }
  const bool dial_control = options.Has(DialOptions::kP) || options.Has(DialOptions::kW) ||
                            options.Has(DialOptions::kS) || options.Has(DialOptions::kI);
  if (dial_control && (line_name == u"g4" || number_length > kMaxFaxNumberWithDialOptions)) {
    return false;
  }
  const bool isdn_address = options.Has(DialOptions::kU) || options.Has(DialOptions::kSlash);
  return !isdn_address || line_name == u"ig3" || line_name == u"g4";
}

}  // namespace

bool CheckFaxNumber(const std::u16string& number, const std::u16string& line_name,
                    std::u16string& dial, DialOptions& options) {
  dial.clear();
  options.Clear();
  if (line_name == u"cloudfax") {
    if (!IsValidCloudFaxNumber(number)) return false;
    dial = number;
    return true;
  }
  if (number.size() > kMaxFaxNumber) return false;
  std::vector<std::u16string> parts;
  if (!DialSplitRegex().MatchCaptures(number, parts) || parts.size() != 3) return false;
  const std::u16string& suffix = parts[2];
  if (!suffix.empty() &&
      !(options.Parse(suffix) && FaxOptionsAllowed(options, number.size(), line_name))) {
    options.Clear();
    return false;
  }
  dial = std::move(parts[1]);
  return true;
}

int NormalizeFaxAddress(const std::u16string& number, const std::u16string& line_name,
                        std::u16string& normalized) {
  std::u16string dial;
  DialOptions options;
  if (!CheckFaxNumber(number, line_name, dial, options)) return kAddressInvalid;
  const bool pause = options.Has(DialOptions::kP);
  options.Remove(DialOptions::kP);
  options.Remove(DialOptions::kW);
  normalized = dial + options.Format();
  return pause ? kAddressValidWithPause : kAddressValid;
}

bool IsFaxNumberValidForLine(const std::u16string& number, const std::u16string& line_name) {
  std::u16string dial;
  DialOptions options;
  return CheckFaxNumber(number, line_name, dial, options);
}

bool CheckIpAddress(const std::u16string& address, std::u16string& part, DialOptions& options) {
  part.clear();
  options.Clear();
  if (address.size() > kMaxIpAddress) return false;
  std::vector<std::u16string> groups;
  if (!IpFaxAddressRegex().MatchCaptures(address, groups) || groups.size() != 3) return false;
  std::vector<std::u16string> bracketed;
  const std::u16string& host =
      BracketedPartRegex().MatchCaptures(groups[1], bracketed) && bracketed.size() == 2
          ? bracketed[1]
          : groups[1];
  if (MappedIpv6Regex().Match(host)) return false;
  const std::u16string& option_text = groups[2];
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

int NormalizeIpAddress(const std::u16string& address, std::u16string& normalized) {
  std::u16string part;
  DialOptions options;
  if (!CheckIpAddress(address, part, options)) return kAddressInvalid;
  const bool pause = options.Has(DialOptions::kP);
  options.Remove(DialOptions::kP);
  options.Remove(DialOptions::kW);
  normalized = options.Empty() ? part : part + u'^' + options.Format();
  return pause ? kAddressValidWithPause : kAddressValid;
}

bool IsValidEmailAddress(const std::u16string& text) {
  if (text.empty() || text.size() > kMaxEmailAddress) return false;
  const std::size_t at = text.find(u'@');
  if (at == std::u16string::npos) return EmailDotAtomRegex().Match(text);
  const std::u16string local = text.substr(0, at);
  const std::u16string domain = text.substr(at + 1);
  return EmailDotAtomRegex().Match(local) &&
         (EmailDotAtomRegex().Match(domain) || EmailDomainLiteralRegex().Match(domain));
}

int NormalizeEmailAddress(const std::u16string& text, std::u16string& normalized) {
  if (!IsValidEmailAddress(text)) return kAddressInvalid;
  normalized = text;
  return kAddressValid;
}

bool IsValidCloudFaxNumber(const std::u16string& text) {
  return text.size() <= kMaxCloudFaxNumber && CloudFaxNumberRegex().Match(text);
}

bool IsValidMachineNumber(const std::u16string& text) {
  if (!MachineNumberRegex().Match(text)) return false;
  unsigned value = 0;
  for (const char16_t digit : text) value = value * 10 + (digit - u'0');
  return value >= 1 && value <= kMaxMachineNumber;
}

int NormalizeMachineNumber(const std::u16string& text, std::u16string& normalized) {
  if (!IsValidMachineNumber(text)) return kAddressInvalid;
  normalized = text;
  return kAddressValid;
}

int ValidateAddress(const std::u16string& address, int type, std::u16string& normalized) {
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
      const std::u16string_view line_name = kFaxLineNames[type];
      if (line_name.empty()) return kAddressInvalid;
      return NormalizeFaxAddress(address, std::u16string(line_name), normalized);
    }
  }
}

}  // namespace faxapi::addressbook
