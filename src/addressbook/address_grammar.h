// The address grammars: fax numbers with dial options, IP-fax addresses, e-mail addresses and
// machine address-book numbers, with their checks and normalisers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi::addressbook {

// Results of the normalisers and of ValidateAddress.
enum AddressResult : int {
  kAddressValid = 0,
  kAddressValidWithPause = 1,  // valid, but the address carried the option P
  kAddressInvalid = 2,
};

// The option suffix of a fax number or an IP-fax address: option letters, each followed by
// its value, e.g. "S45I678".
class DialOptions {
 public:
  enum Index : int { kP = 0, kW = 1, kS = 2, kI = 3, kU = 4, kSlash = 5, kInvalid = 6 };

  // The index of an option letter (either case); kInvalid for any other character.
  static int IndexOf(WCHAR letter);

  // Reads a whole suffix. On failure (unknown letter, value not matching its pattern, an
  // option given twice) the options are emptied and false is returned.
  bool Parse(const WString& suffix);
  // Records an option; false when it is there already.
  bool Add(int index, WString value);
  void Remove(int index);
  void Clear();

  bool Has(int index) const { return values_.count(index) != 0; }
  bool Empty() const { return order_.empty(); }
  // W needs P before it, I needs S before it (in entry order).
  bool CheckOrder() const;
  // Whether option first was entered before option second (both present).
  bool Before(int first, int second) const;
  // Each option in entry order: its upper-case letter (or "/") and its value.
  WString Format() const;

  const std::map<int, WString>& values() const { return values_; }
  const std::vector<int>& order() const { return order_; }

 private:
  std::map<int, WString> values_;
  std::vector<int> order_;
};

// Splits a fax number into its dial string and options and checks it for a line name ("g3",
// "g4", "ig3", "cloudfax", ...). The outputs are emptied first.
bool CheckFaxNumber(const WString& number, const WString& line_name, WString& dial,
                    DialOptions& options);
// CheckFaxNumber, then the number without P and W, letters in upper case.
int NormalizeFaxAddress(const WString& number, const WString& line_name, WString& normalized);
bool IsFaxNumberValidForLine(const WString& number, const WString& line_name);

// Splits an IP-fax address into its address part and the options after "^".
bool CheckIpAddress(const WString& address, WString& part, DialOptions& options);
int NormalizeIpAddress(const WString& address, WString& normalized);

bool IsValidEmailAddress(const WString& text);
int NormalizeEmailAddress(const WString& text, WString& normalized);

bool IsValidCloudFaxNumber(const WString& text);

// 1 to 5 digits with a value of 1 to 50000.
bool IsValidMachineNumber(const WString& text);
int NormalizeMachineNumber(const WString& text, WString& normalized);

// Checks an address for a destination type (Destination::Type) and normalises it. The output
// is emptied first and filled only for kAddressValid and kAddressValidWithPause.
int ValidateAddress(const WString& address, int type, WString& normalized);

}  // namespace faxapi::addressbook
