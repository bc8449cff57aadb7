// The address grammars: fax numbers with dial options, IP-fax addresses, e-mail addresses and
// machine address-book numbers, with their checks and normalisers.
#pragma once

#include <map>
#include <string>
#include <vector>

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
  static int IndexOf(char16_t letter);

  // Reads a whole suffix. On failure (unknown letter, value not matching its pattern, an
  // option given twice) the options are emptied and false is returned.
  bool Parse(const std::u16string& suffix);
  // Records an option; false when it is there already.
  bool Add(int index, std::u16string value);
  void Remove(int index);
  void Clear();

  bool Has(int index) const { return values_.count(index) != 0; }
  bool Empty() const { return order_.empty(); }
  // W needs P before it, I needs S before it (in entry order).
  bool CheckOrder() const;
  // Whether option first was entered before option second (both present).
  bool Before(int first, int second) const;
  // Each option in entry order: its upper-case letter (or "/") and its value.
  std::u16string Format() const;

  const std::map<int, std::u16string>& values() const { return values_; }
  const std::vector<int>& order() const { return order_; }

 private:
  std::map<int, std::u16string> values_;
  std::vector<int> order_;
};

// Splits a fax number into its dial string and options and checks it for a line name ("g3",
// "g4", "ig3", "cloudfax", ...). The outputs are emptied first.
bool CheckFaxNumber(const std::u16string& number, const std::u16string& line_name,
                    std::u16string& dial, DialOptions& options);
// CheckFaxNumber, then the number without P and W, letters in upper case.
int NormalizeFaxAddress(const std::u16string& number, const std::u16string& line_name,
                        std::u16string& normalized);
bool IsFaxNumberValidForLine(const std::u16string& number, const std::u16string& line_name);

// Splits an IP-fax address into its address part and the options after "^".
bool CheckIpAddress(const std::u16string& address, std::u16string& part, DialOptions& options);
int NormalizeIpAddress(const std::u16string& address, std::u16string& normalized);

bool IsValidEmailAddress(const std::u16string& text);
int NormalizeEmailAddress(const std::u16string& text, std::u16string& normalized);

bool IsValidCloudFaxNumber(const std::u16string& text);

// 1 to 5 digits with a value of 1 to 50000.
bool IsValidMachineNumber(const std::u16string& text);
int NormalizeMachineNumber(const std::u16string& text, std::u16string& normalized);

// Checks an address for a destination type (Destination::Type) and normalises it. The output
// is emptied first and filled only for kAddressValid and kAddressValidWithPause.
int ValidateAddress(const std::u16string& address, int type, std::u16string& normalized);

}  // namespace faxapi::addressbook
