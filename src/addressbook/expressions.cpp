// Every pattern of the address book lives here. The sets are spelled out instead of "\s" and
// "\d", whose meaning would depend on the locale: blanks are the ASCII white space and U+3000,
// digits are 0-9.
#include "addressbook/expressions.h"

#include <array>

namespace faxapi::addressbook {
namespace {

// The option holders are built at start-up; indexes 0 to 3 share one.
SharedRegex dial_option_value(WT("^[0-9*# ]{1,20}$"));
SharedRegex sub_address_value(WT("^[0-9*#\\-]{1,110}$"));
SharedRegex password_value(WT("^[0-9*#]{1,19}$"));

const std::array<SharedRegex*, 6> kOptionValues = {&dial_option_value, &dial_option_value,
                                                   &dial_option_value, &dial_option_value,
                                                   &sub_address_value, &password_value};

// RFC 5322 atext.
constexpr WCHAR kAtom[] = WT("[0-9a-zA-Z!#$%&'*+\\-/=?^_`{|}~]");

}  // namespace

SharedRegex* OptionValueRegex(int index) {
  if (index < 0 || index >= static_cast<int>(kOptionValues.size())) return nullptr;
  return kOptionValues[index];
}

SharedRegex& DialSplitRegex() {
  static SharedRegex regex(WT("^([0-9Tt*#][0-9Tt*#-]*)(.*)$"));
  return regex;
}

SharedRegex& IpFaxAddressRegex() {
  static SharedRegex regex(WT("^([0-9A-Za-z;?:&=+$,\\-_.!~*#'()%/@[\\]]+)(?:\\^([^\\^]+))?$"));
  return regex;
}

SharedRegex& BracketedPartRegex() {
  static SharedRegex regex(WT("^[^\\[]*\\[(.*)\\][^\\]]*$"));
  return regex;
}

SharedRegex& MappedIpv6Regex() {
  static SharedRegex regex(
      WT("^(?:(?:0{1,4}:){4}(?:(?:0{1,4}:)|:)|(?:0{1,4}:){3}(?::(?:0{1,4}:)|:)|")
          WT("(?:0{1,4}:){2}(?::(?:0{1,4}:){1,2}|:)|(?:0{1,4}:)(?::(?:0{1,4}:){1,3}|:)|")
              WT(":(:(?:0{1,4}:){1,4}|:))[fF]{4}:")
                  WT("(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
                      WT("(?:\\.(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
  return regex;
}

SharedRegex& EmailDotAtomRegex() {
  static SharedRegex regex(WString(WT("^(?:")) + kAtom + WT("+)(?:\\.(?:") + kAtom + WT("+))*$"));
  return regex;
}

SharedRegex& EmailDomainLiteralRegex() {
  // Printable ASCII except the space, "," "\" "[" and "]".
  static SharedRegex regex(WT("^\\[[!-+\\-./0-Z^-~]*\\]$"));
  return regex;
}

SharedRegex& CloudFaxNumberRegex() {
  static SharedRegex regex(WT("^[0-9]{1,30}$"));
  return regex;
}

SharedRegex& MachineNumberRegex() {
  static SharedRegex regex(WT("^[0-9]{1,5}$"));
  return regex;
}

SharedRegex& KanaReadingRegex() {
  static SharedRegex regex(WT("^[\u3041-\u309E\u30FC!-~\t\n\v\f\r \u3000]*$"));
  return regex;
}

}  // namespace faxapi::addressbook
