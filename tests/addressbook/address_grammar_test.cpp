/*
 * Checks the address grammar of each destination type through tables of an input, its result code
 * and its normalised text. ExpectAddresses runs each row through ValidateAddress; the tests at the
 * end call the lower-level checks and DialOptions directly, to see the separate parts and the
 * order of options. Output variables are deliberately filled or reused, so that a refusal that
 * leaves old text behind fails the test.
 */
#include "addressbook/address_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "addressbook/destination.h"
#include "support/scoped_machine.h"

namespace faxapi::addressbook {
namespace {

using faxapi::testing::ScopedMachine;

// One table row. Result 0 accepts the address, 1 accepts it with its P and W options dropped, and
// 2 refuses it. Changing option letters to upper case does not count as a change: "123s45i678"
// gives 0.
struct AddressCase {
  int type;
  WString address;
  int result;
  WString normalized;  // expected for results 0 and 1
};

// Each unit is cut to a char, so text outside ASCII is not shown faithfully; this serves failure
// messages only.
std::string Describe(const AddressCase& c) {
  return "type " + std::to_string(c.type) + ", address " +
         std::string(c.address.begin(), c.address.end());
}

void ExpectAddresses(const std::vector<AddressCase>& cases) {
  for (const AddressCase& c : cases) {
    // Filled beforehand, so the check below also proves that a refusal empties the output.
    WString normalized = WT("stale");
    EXPECT_EQ(ValidateAddress(c.address, c.type, normalized), c.result) << Describe(c);
    // For a refused address the row's own normalised text is ignored and an empty one is expected.
    EXPECT_EQ(normalized, c.result == kAddressInvalid ? WT("") : c.normalized) << Describe(c);
  }
}

// Digits repeating from 0, so Digits(12) is "012345678901". They hold no option letter or
// separator, which leaves length as the only thing under test.
WString Digits(std::size_t count) {
  WString text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<WCHAR>(WT('0') + i % 10);
  return text;
}

// googletest builds a new fixture for each test, so no test sees the machine object of another.
class AddressGrammarTest : public ::testing::Test {
  ScopedMachine machine_;
};

TEST_F(AddressGrammarTest, FaxNumbersAndDialOptions) {
  using D = Destination;
  ExpectAddresses({
      {D::kG3, WT("0123-4567"), 0, WT("0123-4567")},
      {D::kG3, WT("T*#12t-3"), 0, WT("T*#12t-3")},
      {D::kG3, WT("-123"), 2, WT("")},
      {D::kG3, WT(""), 2, WT("")},
      {D::kG3, WT("12 34"), 2, WT("")},  // a blank is no option letter
      {D::kG3, WT("123s45i678"), 0, WT("123S45I678")},
      {D::kG3, WT("123S 4#5*"), 0, WT("123S 4#5*")},
      {D::kG3, WT("123I678S45"), 2, WT("")},  // I needs S before it
      {D::kG3, WT("123W5"), 2, WT("")},       // W needs P before it
      {D::kG3, WT("123W5P6"), 2, WT("")},
      {D::kG3, WT("123S45S46"), 2, WT("")},
      {D::kG3, WT("123S45s46"), 2, WT("")},
      {D::kG3, WT("123S"), 2, WT("")},
      {D::kG3, WT("123SI5"), 2, WT("")},
      {D::kG3, WT("123X5"), 2, WT("")},
      {D::kG3, WT("123S123456789012345678901"), 2, WT("")},  // 21 characters
      {D::kG3, WT("123S12345678901234567890"), 0, WT("123S12345678901234567890")},
      {D::kG3, WT("123S4-5"), 2, WT("")},
      // P and W never reach a stored address; P is reported.
      {D::kG3, WT("123P1W2S3"), 1, WT("123S3")},
      {D::kG3, WT("123p1w2"), 1, WT("123")},
      {D::kG3, WT("123S3P1"), 1, WT("123S3")},
      // Sub-address and password: only on ig3 and g4, "/" not before U.
      {D::kG3, WT("123U12/34"), 2, WT("")},
      {D::kG4, WT("123U12/34"), 0, WT("123U12/34")},
      {D::kIsdnG3, WT("123u1-2/34"), 0, WT("123U1-2/34")},
      {D::kIsdnG3, WT("123/34"), 0, WT("123/34")},
      {D::kIsdnG3, WT("123/34U12"), 2, WT("")},
      {D::kG4, WT("123/34U12"), 2, WT("")},
      {D::kIsdnG3, WT("123/12345678901234567890"), 2, WT("")},  // 20 digits
      {D::kIsdnG3, WT("123/3*4#"), 0, WT("123/3*4#")},
      {D::kIsdnG3, WT("123/3-4"), 2, WT("")},
      {D::kIsdnG3, WT("123S1U2"), 0, WT("123S1U2")},
      {D::kG4, WT("123S45"), 2, WT("")},  // no dial options on g4
      {D::kG4, WT("123P1"), 2, WT("")},
      // The other fax kinds share the grammar of g3.
      {D::kInternal, WT("12S3"), 0, WT("12S3")},
      {D::kInternal, WT("12U3"), 2, WT("")},
      {D::kG3Line2, WT("12s3"), 0, WT("12S3")},
      {D::kG3Line3, WT("12"), 0, WT("12")},
      {D::kG3Out, WT("12P3"), 1, WT("12")},
      {D::kG3In, WT("12/3"), 2, WT("")},
  });
}

// A plain number may have 128 characters. With a dial option the whole text must stay below that:
// 123 + 4 = 127 passes and 124 + 4 = 128 is refused. A sub-address on g4 does not lower the limit,
// so 124 + 4 = 128 passes there.
TEST_F(AddressGrammarTest, FaxNumberLengths) {
  using D = Destination;
  ExpectAddresses({
      {D::kG3, Digits(128), 0, Digits(128)},
      {D::kG3, Digits(129), 2, WT("")},
      {D::kG3, Digits(124) + WT("S123"), 2, WT("")},  // 128 characters with a dial option
      {D::kG3, Digits(123) + WT("S123"), 0, Digits(123) + WT("S123")},
      {D::kG4, Digits(124) + WT("U123"), 0, Digits(124) + WT("U123")},
  });
}

// Digits only, from 1 to 30 of them: the hyphen, the tone letter and the options that g3 takes are
// refused.
TEST_F(AddressGrammarTest, CloudFaxNumbers) {
  using D = Destination;
  ExpectAddresses({
      {D::kCloudFax, WT("123456"), 0, WT("123456")},
      {D::kCloudFax, Digits(30), 0, Digits(30)},
      {D::kCloudFax, Digits(31), 2, WT("")},
      {D::kCloudFax, WT("123-456"), 2, WT("")},
      {D::kCloudFax, WT("123S4"), 2, WT("")},
      {D::kCloudFax, WT("T123"), 2, WT("")},
      {D::kCloudFax, WT(""), 2, WT("")},
  });
}

// Dots may neither lead, trail nor double on either side of the at sign. In a bracketed domain an
// at sign is allowed and the content may be empty, but blanks, commas, backslashes and a further
// opening bracket are refused, as is text after the closing bracket.
TEST_F(AddressGrammarTest, EmailAddresses) {
  using D = Destination;
  // Used for the length limit: 64 + 1 + 63 = 128 characters pass, 64 + 1 + 64 = 129 do not.
  const WString local_64 = WString(64, WT('a'));
  ExpectAddresses({
      {D::kMail, WT("user@example.com"), 0, WT("user@example.com")},
      {D::kSmtpDirect, WT("first.last@mail.example.com"), 0, WT("first.last@mail.example.com")},
      {D::kMail, WT("!#$%&'*+-/=?^_`{|}~@example.com"), 0, WT("!#$%&'*+-/=?^_`{|}~@example.com")},
      {D::kMail, WT("user.name"), 0, WT("user.name")},  // no at sign: one dot-atom
      {D::kMail, WT("user..name@example.com"), 2, WT("")},
      {D::kMail, WT(".user@example.com"), 2, WT("")},
      {D::kMail, WT("user.@example.com"), 2, WT("")},
      {D::kMail, WT("user@example..com"), 2, WT("")},
      {D::kMail, WT("user@example.com."), 2, WT("")},
      {D::kMail, WT("@example.com"), 2, WT("")},
      {D::kMail, WT("user@"), 2, WT("")},
      {D::kMail, WT("a@b@c"), 2, WT("")},
      {D::kMail, WT("a@[b@c]"), 0, WT("a@[b@c]")},
      {D::kMail, WT("user@[192.168.0.1]"), 0, WT("user@[192.168.0.1]")},
      {D::kMail, WT("user@[]"), 0, WT("user@[]")},
      {D::kMail, WT("user@[a b]"), 2, WT("")},
      {D::kMail, WT("user@[a,b]"), 2, WT("")},
      {D::kMail, WT("user@[a\\b]"), 2, WT("")},
      {D::kMail, WT("user@[a[b]"), 2, WT("")},
      {D::kMail, WT("user@[a]b"), 2, WT("")},
      {D::kMail, WT("us er@example.com"), 2, WT("")},
      {D::kMail, WT("\u00FCser@example.com"), 2, WT("")},
      {D::kMail, WT("user@example.com\n"), 2, WT("")},
      {D::kMail, WT(""), 2, WT("")},
      {D::kMail, local_64 + WT("@") + WString(63, WT('b')), 0,
       local_64 + WT("@") + WString(63, WT('b'))},  // 128 characters
      {D::kMail, local_64 + WT("@") + WString(64, WT('b')), 2, WT("")},
  });
}

// The mapped-address refusal depends on a well-formed IPv4 tail: 256 is out of range and "00" has
// a leading zero, so those two rows count as ordinary hosts. When the options after "^" are all
// dropped, the "^" goes too, so "host^P1" becomes "host". Unlike on g3, an option does not lower
// the limit: 124 + 4 = 128 characters pass.
TEST_F(AddressGrammarTest, IpFaxAddresses) {
  using D = Destination;
  ExpectAddresses({
      {D::kH323, WT("192.168.0.1"), 0, WT("192.168.0.1")},
      {D::kSip, WT("sip:user@host.example.com:5060"), 0, WT("sip:user@host.example.com:5060")},
      {D::kSip, WT("[2001:db8::1]"), 0, WT("[2001:db8::1]")},
      // IPv4-mapped IPv6 addresses, bare or bracketed, in the shortened forms.
      {D::kH323, WT("[::ffff:192.168.0.1]"), 2, WT("")},
      {D::kH323, WT("::FFFF:10.0.0.1"), 2, WT("")},
      {D::kH323, WT("[0:0:0:0:0:ffff:192.168.0.1]"), 2, WT("")},
      {D::kH323, WT("[0000:0::ffff:255.255.255.255]"), 2, WT("")},
      {D::kSip, WT("sip:user@[::ffff:1.2.3.4]:5060"), 2, WT("")},
      // Not a dotted IPv4 address after ffff: not mapped, so accepted.
      {D::kH323, WT("[::ffff:192.168.0.256]"), 0, WT("[::ffff:192.168.0.256]")},
      {D::kH323, WT("[::ffff:192.168.00.1]"), 0, WT("[::ffff:192.168.00.1]")},
      {D::kH323, WT("[::fffe:192.168.0.1]"), 0, WT("[::fffe:192.168.0.1]")},
      // Options after "^".
      {D::kH323, WT("host^S12"), 0, WT("host^S12")},
      {D::kH323, WT("host^s1i2"), 0, WT("host^S1I2")},
      {D::kH323, WT("host^P1"), 1, WT("host")},
      {D::kH323, WT("host^p1w2s3"), 1, WT("host^S3")},
      {D::kH323, WT("host^W1"), 2, WT("")},
      {D::kH323, WT("host^U1"), 2, WT("")},
      {D::kH323, WT("host^/1"), 2, WT("")},
      {D::kH323, WT("host^"), 2, WT("")},
      {D::kH323, WT("host^S1^S2"), 2, WT("")},
      {D::kH323, WT("^S1"), 2, WT("")},
      {D::kH323, WT("host name"), 2, WT("")},
      {D::kH323, WT(""), 2, WT("")},
      {D::kH323, WString(128, WT('h')), 0, WString(128, WT('h'))},
      {D::kH323, WString(129, WT('h')), 2, WT("")},
      {D::kH323, WString(124, WT('h')) + WT("^S12"), 0, WString(124, WT('h')) + WT("^S12")},
  });
}

// The accepted numbers run from 1 to 50000. Leading zeros are kept in the normalised text, and
// zero is refused however it is written. The Arabic-Indic digit guards against a digit test that
// follows Unicode instead of ASCII.
TEST_F(AddressGrammarTest, MachineNumbers) {
  using D = Destination;
  ExpectAddresses({
      {D::kMachineFax, WT("00001"), 0, WT("00001")},
      {D::kMachineMail, WT("50000"), 0, WT("50000")},
      {D::kMachineIpFax, WT("7"), 0, WT("7")},
      {D::kMachineFax, WT("0"), 2, WT("")},
      {D::kMachineFax, WT("00000"), 2, WT("")},
      {D::kMachineFax, WT("50001"), 2, WT("")},
      {D::kMachineFax, WT("123456"), 2, WT("")},
      {D::kMachineFax, WT(""), 2, WT("")},
      {D::kMachineFax, WT("12a"), 2, WT("")},
      {D::kMachineFax, WT(" 12"), 2, WT("")},
      {D::kMachineFax, WT("\u0663"), 2, WT("")},  // an Arabic-Indic digit
  });
}

// The texts would suit a fax or mail type, so the refusal comes from the type alone, on both sides
// of the known range.
TEST_F(AddressGrammarTest, UnknownTypesAreRefused) {
  ExpectAddresses(
      {{16, WT("123"), 2, WT("")}, {-1, WT("123"), 2, WT("")}, {1000, WT("a@b"), 2, WT("")}});
}

// The same number that ValidateAddress reports with result 1 is simply valid here, as this check
// answers yes or no and returns no cleaned text. The line is given by name, and its name decides
// which options are allowed.
TEST_F(AddressGrammarTest, FaxNumberForLineAcceptsPause) {
  EXPECT_TRUE(IsFaxNumberValidForLine(WT("123P1W2S3"), WT("g3")));
  EXPECT_FALSE(IsFaxNumberValidForLine(WT("123P1W2S3"), WT("g4")));
  EXPECT_TRUE(IsFaxNumberValidForLine(WT("123U1"), WT("ig3")));
  EXPECT_FALSE(IsFaxNumberValidForLine(WT("123U1"), WT("ext")));
  EXPECT_FALSE(IsFaxNumberValidForLine(WT("12-3"), WT("cloudfax")));
}

TEST_F(AddressGrammarTest, CheckFaxNumberSplitsDialStringAndOptions) {
  WString dial = WT("stale");
  DialOptions options;
  // Refused because W stands before P; the dial part was well formed, yet it must not be handed
  // out.
  EXPECT_FALSE(CheckFaxNumber(WT("0-12w3p4s5"), WT("g3"), dial, options));
  EXPECT_EQ(dial, WT(""));
  EXPECT_TRUE(options.Empty());

  // An assertion that ends the test, since the checks below need the parsed options.
  ASSERT_TRUE(CheckFaxNumber(WT("0-12s5p4w3"), WT("g3"), dial, options));
  EXPECT_EQ(dial, WT("0-12"));
  // The order is the one in the text, not a fixed one: S, P, W here.
  EXPECT_EQ(options.order(), (std::vector<int>{DialOptions::kS, DialOptions::kP, DialOptions::kW}));
  EXPECT_EQ(options.values().at(DialOptions::kW), WT("3"));
  EXPECT_EQ(options.Format(), WT("S5P4W3"));
  // Removing P leaves W in place, although parsing would refuse a W without a P before it.
  options.Remove(DialOptions::kP);
  EXPECT_EQ(options.Format(), WT("S5W3"));
}

TEST_F(AddressGrammarTest, DialOptionsRefusalEmptiesThem) {
  DialOptions options;
  EXPECT_TRUE(options.Parse(WT("S1I2")));
  // The first S is well formed and the fault shows only at the second; neither it nor the S1 and
  // I2 of the parse before may remain.
  EXPECT_FALSE(options.Parse(WT("S1S2")));
  EXPECT_TRUE(options.Empty());
  EXPECT_TRUE(options.values().empty());
  // No options at all is a valid text, unlike an option letter without a value.
  EXPECT_TRUE(options.Parse(WT("")));
  EXPECT_TRUE(options.Empty());
}

TEST_F(AddressGrammarTest, CheckIpAddressGivesAddressPart) {
  WString part;
  DialOptions options;
  // P is still among the options at this level; it is ValidateAddress that leaves it out of the
  // normalised address.
  ASSERT_TRUE(CheckIpAddress(WT("[fe80::1]^P9S1"), part, options));
  EXPECT_EQ(part, WT("[fe80::1]"));
  EXPECT_EQ(options.Format(), WT("P9S1"));
  // Both outputs still hold the first call's results, so this shows that a refusal clears them.
  EXPECT_FALSE(CheckIpAddress(WT("[fe80::1]^U1"), part, options));
  EXPECT_EQ(part, WT(""));
  EXPECT_TRUE(options.Empty());
}

}  // namespace
}  // namespace faxapi::addressbook
