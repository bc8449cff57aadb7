#include "core/wide_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using faxapi::testing::ScopedMachine;
using Pieces = std::vector<std::u16string>;

Json::Value Machine(const char* key, const Json::Value& value) {
  Json::Value settings(Json::objectValue);
  settings[key] = value;
  return settings;
}

TEST(WideTextUtf8, DecodesAndRejectsTheWholeText) {
  EXPECT_EQ(Utf8ToWide("abc"), u"abc");
  EXPECT_EQ(Utf8ToWide("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(Utf8ToWide("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\xD800");  // encoded surrogates pass as they are
  EXPECT_EQ(Utf8ToWide("\xF4\x90\x80\x80"), u"\xDC00\xDC00");  // beyond U+10FFFF: not rejected
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  for (const char* invalid : {"\xC0\x80", "\xC1\xBF", "a\xE0\x80\x80", "\xF0\x80\x80\x80", "ok\xC3",
                              "\xE2\x82", "\xE2\x28\xAC", "\x80", "\xF8\x88\x80\x80\x80", "\xFF"}) {
    EXPECT_EQ(Utf8ToWide(invalid), u"") << invalid;
  }
  EXPECT_EQ(Utf8ToWide(""), u"");
}

TEST(WideTextUtf8, EncodesAndRejectsUnpairedSurrogates) {
  EXPECT_EQ(WideToUtf8(u"a\u00E9\u20AC"), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(WideToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(WideToUtf8(u"abc\xD800xyz"), "");
  EXPECT_EQ(WideToUtf8(u"abc\xD800"), "");
  EXPECT_EQ(WideToUtf8(u"\xDE00\xD83D"), "");
  EXPECT_EQ(WideToUtf8(u""), "");
}

TEST(WideTextUtf8, RoundTripsEveryCodePoint) {
  std::u16string all;
  for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3F) {
    if (c >= 0xD800 && c < 0xE000) continue;
    if (c < 0x10000) {
      all += static_cast<char16_t>(c);
    } else {
      all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  EXPECT_EQ(Utf8ToWide(WideToUtf8(all)), all);
}

TEST(WideTextAnsi, ConvertsInCodePage1252) {
  ScopedMachine machine(Machine("code_page", 1252));
  EXPECT_EQ(AnsiToWide("Fax \x80\xE9\x9F\x81"), u"Fax \u20AC\u00E9\u0178\u0081");
  EXPECT_EQ(WideToAnsi(u"Fax \u20AC\u00E9\u0178\u0081"), "Fax \x80\xE9\x9F\x81");
  EXPECT_EQ(WideToAnsi(u"\u65E5x"), "?x");  // not in the code page
  EXPECT_EQ(AnsiToWide(""), u"");
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(WideTextAnsi, ConvertsInCodePage932) {
  ScopedMachine machine(Machine("code_page", 932));
  EXPECT_EQ(AnsiToWide("\x93\xFA\x96\x7B\x8C\xEA a\\"), u"\u65E5\u672C\u8A9E a\\");
  EXPECT_EQ(WideToAnsi(u"\u65E5\u672C\u8A9E a\\"), "\x93\xFA\x96\x7B\x8C\xEA a\\");
  EXPECT_EQ(AnsiToWide("\xB1"), u"\uFF71");  // half-width katakana, one byte
  EXPECT_EQ(WideToAnsi(u"\u00E9"), "?");
}

TEST(WideTextAnsi, ConvertsInCodePage65001) {
  ScopedMachine machine(Machine("code_page", 65001));
  EXPECT_EQ(AnsiToWide("\xE2\x82\xAC"), u"\u20AC");
  EXPECT_EQ(WideToAnsi(u"\u20AC\xD83D\xDE00"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(WideTextCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(ToUpperAscii(u"abz AZ 09 \u00E9\u0101"), u"ABZ AZ 09 \u00E9\u0101");
  EXPECT_EQ(ToLowerAscii(u"ABZ az @[ \u00C9"), u"abz az @[ \u00C9");
}

TEST(WideTextFixedPoint, FormatsWithTheUsersSeparator) {
  {
    ScopedMachine machine;
    EXPECT_EQ(DecimalSeparator(), u'.');
    EXPECT_EQ(FormatFixedPoint(1234, 2), u"12.34");
    EXPECT_EQ(FormatFixedPoint(5, 1), u"0.5");
    EXPECT_EQ(FormatFixedPoint(-15, 1), u"-1.5");
    EXPECT_EQ(FormatFixedPoint(-15, 0), u"-15");
    EXPECT_EQ(FormatFixedPoint(7, 3), u"0.007");
    EXPECT_EQ(FormatFixedPoint(INT32_MIN, 0), u"-2147483648");
    EXPECT_EQ(FormatFixedPoint(INT32_MAX, 4), u"214748.3647");
  }
  ScopedMachine machine(Machine("decimal_separator", ","));
  EXPECT_EQ(DecimalSeparator(), u',');
  EXPECT_EQ(FormatFixedPoint(1234, 2), u"12,34");
}

TEST(WideTextFixedPoint, ParsesAndRoundsHalfAwayFromZero) {
  struct Case {
    const char16_t* text;
    std::int32_t expected;
  };
  ScopedMachine machine;
  for (const Case& c : std::vector<Case>{{u"12.6", 13},
                                         {u"12.4", 12},
                                         {u"2.5", 3},
                                         {u"-2.5", -3},
                                         {u"-2.4", -2},
                                         {u"  \t7", 7},
                                         {u"+8.5x", 9},
                                         {u"1e2", 100},
                                         {u"0x10", 16},
                                         {u"0x.8", 1},
                                         {u"0x-1", 0},
                                         {u"-0x-1", 0},
                                         {u"0xinf", 0},
                                         {u"", 0},
                                         {u"abc", 0},
                                         {u"--1", 0},
                                         {u".5", 1},
                                         {u"12,6", 12},
                                         {u"2147483647", 2147483647},
                                         {u"-2147483648", INT32_MIN},
                                         {u"2147483647.5", INT32_MIN},
                                         {u"-2147483648.6", INT32_MIN},
                                         {u"1e300", INT32_MIN},
                                         {u"1e999", INT32_MIN},
                                         {u"-1e999", INT32_MIN},
                                         {u"1e-999", 0},
                                         {u"nan", INT32_MIN},
                                         {u"3\u00E9", 3}}) {
    EXPECT_EQ(ParseRoundedInt(c.text), c.expected) << std::string(c.text, c.text + 5).c_str();
  }
  machine.SetSettings(Machine("decimal_separator", ","));
  EXPECT_EQ(ParseRoundedInt(u"12,6"), 13);
  EXPECT_EQ(ParseRoundedInt(u"12.6"), 13);  // the first "," only is replaced; "." still reads
}

TEST(WideTextLists, SplitKeepsOrDropsTheEmptyLastPiece) {
  EXPECT_EQ(SplitString(u"a;b;", u";", false), (Pieces{u"a", u"b", u""}));
  EXPECT_EQ(SplitString(u"a;b;", u";", true), (Pieces{u"a", u"b"}));
  EXPECT_EQ(SplitString(u"a;;b", u";", true), (Pieces{u"a", u"", u"b"}));
  EXPECT_EQ(SplitString(u"", u";", false), (Pieces{u""}));
  EXPECT_EQ(SplitString(u"", u";", true), Pieces{});
  EXPECT_EQ(SplitString(u"1::2::", u"::", true), (Pieces{u"1", u"2"}));
  EXPECT_EQ(SplitString(u"a;b", u"", false), (Pieces{u"a;b"}));
  EXPECT_EQ(SplitString(u"", u"", true), Pieces{});
  EXPECT_EQ(JoinStrings({u"a", u"", u"b"}), u"a;;b");
  EXPECT_EQ(JoinStrings({}), u"");
}

TEST(WideTextEscapes, FileNamesEscapeTheTenCharacters) {
  EXPECT_EQ(EscapeFileName(u"\t\"*/:<>?\\|"), u"_09_22_2A_2F_3A_3C_3E_3F_5C_7C");
  EXPECT_EQ(EscapeFileName(u"Fax_1 A.json\u00E9"), u"Fax_1 A.json\u00E9");
  EXPECT_EQ(EscapeFileName(std::u16string(u"a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(ToForwardSlashes(u"C:\\a\\b/c"), u"C:/a/b/c");
  EXPECT_TRUE(IsHexDigit(u'0') && IsHexDigit(u'f') && IsHexDigit(u'F'));
  EXPECT_FALSE(IsHexDigit(u'g') || IsHexDigit(u'G') || IsHexDigit(u'/') || IsHexDigit(0xFF10));
}

TEST(WideTextEscapes, UnescapeCDecodesSequences) {
  EXPECT_EQ(UnescapeC(u"\\x41Z"), u"AZ");
  EXPECT_EQ(UnescapeC(u"\\x4142"),
            u"\u0414"
            u"2");
  EXPECT_EQ(UnescapeC(u"\\101\\0"), std::u16string(u"A\0", 2));
  EXPECT_EQ(UnescapeC(u"\\1012"), u"A2");
  EXPECT_EQ(UnescapeC(u"\\q\\8"), u"q8");
  EXPECT_EQ(UnescapeC(u"\\xZ"), u"Z");
  EXPECT_EQ(UnescapeC(u"\\X4a\\777\\08"), (std::u16string{u'J', u'\u01FF', u'\0', u'8'}));
  EXPECT_EQ(UnescapeC(u"\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\?\\\\"), u"\a\b\f\n\r\t\v\"'?\\");
  EXPECT_EQ(UnescapeC(u"end\\"), u"end");
}

TEST(WideTextEscapes, RecordsRoundTrip) {
  EXPECT_EQ(EscapeField(u"a:b;c\\"), u"a\\cb\\rc\\\\");
  EXPECT_EQ(JoinEscapedFields({u"a:b;c\\"}), u"a\\cb\\rc\\\\;");
  EXPECT_EQ(JoinEscapedFields({u"a:b", u"c;d"}), u"a\\cb:c\\rd;");
  EXPECT_EQ(JoinEscapedFields({}), u";");
  EXPECT_EQ(UnescapeField(u"a\\cb\\rc\\\\\\x\\"), u"a:b;c\\");
  EXPECT_EQ(ParseEscapedRecord(u"a\\cb:c\\rd;"), (Pieces{u"a:b", u"c;d"}));
  EXPECT_EQ(ParseEscapedRecord(u"a:"), (Pieces{u"a", u""}));
  EXPECT_EQ(ParseEscapedRecords(u"a:b;c;"), (std::vector<Pieces>{{u"a", u"b"}, {u"c"}}));
  EXPECT_EQ(ParseEscapedRecords(u"a:;"), (std::vector<Pieces>{{u"a", u""}}));
  EXPECT_EQ(ParseEscapedRecords(u""), std::vector<Pieces>{});
  const std::vector<std::u16string> fields{u"", u"\\\\c", u":;:", u"x"};
  EXPECT_EQ(ParseEscapedRecords(JoinEscapedFields(fields) + JoinEscapedFields({u"y"})),
            (std::vector<Pieces>{fields, {u"y"}}));
}

TEST(WideTextArrays, CopyOrAnswerNull) {
  EXPECT_EQ(NewWideArray(nullptr), nullptr);
  EXPECT_EQ(NewWideArray(u""), nullptr);
  char16_t* copy = NewWideArray(u"abc");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"abc");
  delete[] copy;
}

}  // namespace
}  // namespace faxapi
