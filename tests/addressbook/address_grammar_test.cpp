#include "addressbook/address_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "addressbook/destination.h"
#include "support/scoped_machine.h"

namespace faxapi::addressbook {
namespace {

using faxapi::testing::ScopedMachine;

struct AddressCase {
  int type;
  std::u16string address;
  int result;
  std::u16string normalized;  // expected for results 0 and 1
};

std::string Describe(const AddressCase& c) {
  return "type " + std::to_string(c.type) + ", address " +
         std::string(c.address.begin(), c.address.end());
}

void ExpectAddresses(const std::vector<AddressCase>& cases) {
  for (const AddressCase& c : cases) {
    std::u16string normalized = u"stale";
    EXPECT_EQ(ValidateAddress(c.address, c.type, normalized), c.result) << Describe(c);
    EXPECT_EQ(normalized, c.result == kAddressInvalid ? u"" : c.normalized) << Describe(c);
  }
}

std::u16string Digits(std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char16_t>(u'0' + i % 10);
  return text;
}

class AddressGrammarTest : public ::testing::Test {
  ScopedMachine machine_;
};

TEST_F(AddressGrammarTest, FaxNumbersAndDialOptions) {
  using D = Destination;
  ExpectAddresses({
      {D::kG3, u"0123-4567", 0, u"0123-4567"},
      {D::kG3, u"T*#12t-3", 0, u"T*#12t-3"},
      {D::kG3, u"-123", 2, u""},
      {D::kG3, u"", 2, u""},
      {D::kG3, u"12 34", 2, u""},  // a blank is no option letter
      {D::kG3, u"123s45i678", 0, u"123S45I678"},
      {D::kG3, u"123S 4#5*", 0, u"123S 4#5*"},
      {D::kG3, u"123I678S45", 2, u""},  // I needs S before it
      {D::kG3, u"123W5", 2, u""},       // W needs P before it
      {D::kG3, u"123W5P6", 2, u""},
      {D::kG3, u"123S45S46", 2, u""},
      {D::kG3, u"123S45s46", 2, u""},
      {D::kG3, u"123S", 2, u""},
      {D::kG3, u"123SI5", 2, u""},
      {D::kG3, u"123X5", 2, u""},
      {D::kG3, u"123S123456789012345678901", 2, u""},  // 21 characters
      {D::kG3, u"123S12345678901234567890", 0, u"123S12345678901234567890"},
      {D::kG3, u"123S4-5", 2, u""},
      // P and W never reach a stored address; P is reported.
      {D::kG3, u"123P1W2S3", 1, u"123S3"},
      {D::kG3, u"123p1w2", 1, u"123"},
      {D::kG3, u"123S3P1", 1, u"123S3"},
      // Sub-address and password: only on ig3 and g4, "/" not before U.
      {D::kG3, u"123U12/34", 2, u""},
      {D::kG4, u"123U12/34", 0, u"123U12/34"},
      {D::kIsdnG3, u"123u1-2/34", 0, u"123U1-2/34"},
      {D::kIsdnG3, u"123/34", 0, u"123/34"},
      {D::kIsdnG3, u"123/34U12", 2, u""},
      {D::kG4, u"123/34U12", 2, u""},
      {D::kIsdnG3, u"123/12345678901234567890", 2, u""},  // 20 digits
      {D::kIsdnG3, u"123/3*4#", 0, u"123/3*4#"},
      {D::kIsdnG3, u"123/3-4", 2, u""},
      {D::kIsdnG3, u"123S1U2", 0, u"123S1U2"},
      {D::kG4, u"123S45", 2, u""},  // no dial options on g4
      {D::kG4, u"123P1", 2, u""},
      // The other fax kinds share the grammar of g3.
      {D::kInternal, u"12S3", 0, u"12S3"},
      {D::kInternal, u"12U3", 2, u""},
      {D::kG3Line2, u"12s3", 0, u"12S3"},
      {D::kG3Line3, u"12", 0, u"12"},
      {D::kG3Out, u"12P3", 1, u"12"},
      {D::kG3In, u"12/3", 2, u""},
  });
}

TEST_F(AddressGrammarTest, FaxNumberLengths) {
  using D = Destination;
  ExpectAddresses({
      {D::kG3, Digits(128), 0, Digits(128)},
      {D::kG3, Digits(129), 2, u""},
      {D::kG3, Digits(124) + u"S123", 2, u""},  // 128 characters with a dial option
      {D::kG3, Digits(123) + u"S123", 0, Digits(123) + u"S123"},
      {D::kG4, Digits(124) + u"U123", 0, Digits(124) + u"U123"},
  });
}

TEST_F(AddressGrammarTest, CloudFaxNumbers) {
  using D = Destination;
  ExpectAddresses({
      {D::kCloudFax, u"123456", 0, u"123456"},
      {D::kCloudFax, Digits(30), 0, Digits(30)},
      {D::kCloudFax, Digits(31), 2, u""},
      {D::kCloudFax, u"123-456", 2, u""},
      {D::kCloudFax, u"123S4", 2, u""},
      {D::kCloudFax, u"T123", 2, u""},
      {D::kCloudFax, u"", 2, u""},
  });
}

TEST_F(AddressGrammarTest, EmailAddresses) {
  using D = Destination;
  const std::u16string local_64 = std::u16string(64, u'a');
  ExpectAddresses({
      {D::kMail, u"user@example.com", 0, u"user@example.com"},
      {D::kSmtpDirect, u"first.last@mail.example.com", 0, u"first.last@mail.example.com"},
      {D::kMail, u"!#$%&'*+-/=?^_`{|}~@example.com", 0, u"!#$%&'*+-/=?^_`{|}~@example.com"},
      {D::kMail, u"user.name", 0, u"user.name"},  // no at sign: one dot-atom
      {D::kMail, u"user..name@example.com", 2, u""},
      {D::kMail, u".user@example.com", 2, u""},
      {D::kMail, u"user.@example.com", 2, u""},
      {D::kMail, u"user@example..com", 2, u""},
      {D::kMail, u"user@example.com.", 2, u""},
      {D::kMail, u"@example.com", 2, u""},
      {D::kMail, u"user@", 2, u""},
      {D::kMail, u"a@b@c", 2, u""},
      {D::kMail, u"a@[b@c]", 0, u"a@[b@c]"},
      {D::kMail, u"user@[192.168.0.1]", 0, u"user@[192.168.0.1]"},
      {D::kMail, u"user@[]", 0, u"user@[]"},
      {D::kMail, u"user@[a b]", 2, u""},
      {D::kMail, u"user@[a,b]", 2, u""},
      {D::kMail, u"user@[a\\b]", 2, u""},
      {D::kMail, u"user@[a[b]", 2, u""},
      {D::kMail, u"user@[a]b", 2, u""},
      {D::kMail, u"us er@example.com", 2, u""},
      {D::kMail, u"\u00FCser@example.com", 2, u""},
      {D::kMail, u"user@example.com\n", 2, u""},
      {D::kMail, u"", 2, u""},
      {D::kMail, local_64 + u"@" + std::u16string(63, u'b'), 0,
       local_64 + u"@" + std::u16string(63, u'b')},  // 128 characters
      {D::kMail, local_64 + u"@" + std::u16string(64, u'b'), 2, u""},
  });
}

TEST_F(AddressGrammarTest, IpFaxAddresses) {
  using D = Destination;
  ExpectAddresses({
      {D::kH323, u"192.168.0.1", 0, u"192.168.0.1"},
      {D::kSip, u"sip:user@host.example.com:5060", 0, u"sip:user@host.example.com:5060"},
      {D::kSip, u"[2001:db8::1]", 0, u"[2001:db8::1]"},
      // IPv4-mapped IPv6 addresses, bare or bracketed, in the shortened forms.
      {D::kH323, u"[::ffff:192.168.0.1]", 2, u""},
      {D::kH323, u"::FFFF:10.0.0.1", 2, u""},
      {D::kH323, u"[0:0:0:0:0:ffff:192.168.0.1]", 2, u""},
      {D::kH323, u"[0000:0::ffff:255.255.255.255]", 2, u""},
      {D::kSip, u"sip:user@[::ffff:1.2.3.4]:5060", 2, u""},
      // Not a dotted IPv4 address after ffff: not mapped, so accepted.
      {D::kH323, u"[::ffff:192.168.0.256]", 0, u"[::ffff:192.168.0.256]"},
      {D::kH323, u"[::ffff:192.168.00.1]", 0, u"[::ffff:192.168.00.1]"},
      {D::kH323, u"[::fffe:192.168.0.1]", 0, u"[::fffe:192.168.0.1]"},
      // Options after "^".
      {D::kH323, u"host^S12", 0, u"host^S12"},
      {D::kH323, u"host^s1i2", 0, u"host^S1I2"},
      {D::kH323, u"host^P1", 1, u"host"},
      {D::kH323, u"host^p1w2s3", 1, u"host^S3"},
      {D::kH323, u"host^W1", 2, u""},
      {D::kH323, u"host^U1", 2, u""},
      {D::kH323, u"host^/1", 2, u""},
      {D::kH323, u"host^", 2, u""},
      {D::kH323, u"host^S1^S2", 2, u""},
      {D::kH323, u"^S1", 2, u""},
      {D::kH323, u"host name", 2, u""},
      {D::kH323, u"", 2, u""},
      {D::kH323, std::u16string(128, u'h'), 0, std::u16string(128, u'h')},
      {D::kH323, std::u16string(129, u'h'), 2, u""},
      {D::kH323, std::u16string(124, u'h') + u"^S12", 0, std::u16string(124, u'h') + u"^S12"},
  });
}

TEST_F(AddressGrammarTest, MachineNumbers) {
  using D = Destination;
  ExpectAddresses({
      {D::kMachineFax, u"00001", 0, u"00001"},
      {D::kMachineMail, u"50000", 0, u"50000"},
      {D::kMachineIpFax, u"7", 0, u"7"},
      {D::kMachineFax, u"0", 2, u""},
      {D::kMachineFax, u"00000", 2, u""},
      {D::kMachineFax, u"50001", 2, u""},
      {D::kMachineFax, u"123456", 2, u""},
      {D::kMachineFax, u"", 2, u""},
      {D::kMachineFax, u"12a", 2, u""},
      {D::kMachineFax, u" 12", 2, u""},
      {D::kMachineFax, u"\u0663", 2, u""},  // an Arabic-Indic digit
  });
}

TEST_F(AddressGrammarTest, UnknownTypesAreRefused) {
  ExpectAddresses({{16, u"123", 2, u""}, {-1, u"123", 2, u""}, {1000, u"a@b", 2, u""}});
}

TEST_F(AddressGrammarTest, FaxNumberForLineAcceptsPause) {
  EXPECT_TRUE(IsFaxNumberValidForLine(u"123P1W2S3", u"g3"));
  EXPECT_FALSE(IsFaxNumberValidForLine(u"123P1W2S3", u"g4"));
  EXPECT_TRUE(IsFaxNumberValidForLine(u"123U1", u"ig3"));
  EXPECT_FALSE(IsFaxNumberValidForLine(u"123U1", u"ext"));
  EXPECT_FALSE(IsFaxNumberValidForLine(u"12-3", u"cloudfax"));
}

TEST_F(AddressGrammarTest, CheckFaxNumberSplitsDialStringAndOptions) {
  std::u16string dial = u"stale";
  DialOptions options;
  EXPECT_FALSE(CheckFaxNumber(u"0-12w3p4s5", u"g3", dial, options));
  EXPECT_EQ(dial, u"");
  EXPECT_TRUE(options.Empty());

  ASSERT_TRUE(CheckFaxNumber(u"0-12s5p4w3", u"g3", dial, options));
  EXPECT_EQ(dial, u"0-12");
  EXPECT_EQ(options.order(), (std::vector<int>{DialOptions::kS, DialOptions::kP, DialOptions::kW}));
  EXPECT_EQ(options.values().at(DialOptions::kW), u"3");
  EXPECT_EQ(options.Format(), u"S5P4W3");
  options.Remove(DialOptions::kP);
  EXPECT_EQ(options.Format(), u"S5W3");
}

TEST_F(AddressGrammarTest, DialOptionsRefusalEmptiesThem) {
  DialOptions options;
  EXPECT_TRUE(options.Parse(u"S1I2"));
  EXPECT_FALSE(options.Parse(u"S1S2"));
  EXPECT_TRUE(options.Empty());
  EXPECT_TRUE(options.values().empty());
  EXPECT_TRUE(options.Parse(u""));
  EXPECT_TRUE(options.Empty());
}

TEST_F(AddressGrammarTest, CheckIpAddressGivesAddressPart) {
  std::u16string part;
  DialOptions options;
  ASSERT_TRUE(CheckIpAddress(u"[fe80::1]^P9S1", part, options));
  EXPECT_EQ(part, u"[fe80::1]");
  EXPECT_EQ(options.Format(), u"P9S1");
  EXPECT_FALSE(CheckIpAddress(u"[fe80::1]^U1", part, options));
  EXPECT_EQ(part, u"");
  EXPECT_TRUE(options.Empty());
}

}  // namespace
}  // namespace faxapi::addressbook
