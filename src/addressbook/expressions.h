// The regular expressions of the address grammar and the field validators.
#pragma once

#include "addressbook/shared_regex.h"

namespace faxapi::addressbook {

// The value pattern of a dial option by its index (0 P, 1 W, 2 S, 3 I, 4 U, 5 "/"); null for
// any other index.
SharedRegex* OptionValueRegex(int index);

SharedRegex& DialSplitRegex();           // dial string, then the option suffix
SharedRegex& IpFaxAddressRegex();        // address part, then the options after "^"
SharedRegex& BracketedPartRegex();       // the text between the first "[" and the last "]"
SharedRegex& MappedIpv6Regex();          // an IPv4-mapped IPv6 address
SharedRegex& EmailDotAtomRegex();        // atoms separated by single dots
SharedRegex& EmailDomainLiteralRegex();  // a bracketed domain literal
SharedRegex& CloudFaxNumberRegex();      // 1 to 30 digits
SharedRegex& MachineNumberRegex();       // 1 to 5 digits
SharedRegex& KanaReadingRegex();         // hiragana, the prolonged-sound mark, ASCII, blanks

}  // namespace faxapi::addressbook
