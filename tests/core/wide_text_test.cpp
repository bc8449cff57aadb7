#include "core/wide_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using faxapi::testing::ScopedMachine;
using Pieces = std::vector<WString>;

Json::Value Machine(const char* key, const Json::Value& value) {
  Json::Value settings(Json::objectValue);
  settings[key] = value;
  return settings;
}

TEST(WideTextUtf8, DecodesAndRejectsTheWholeText) {
  EXPECT_EQ(Utf8ToWide("abc"), WT("abc"));
  EXPECT_EQ(Utf8ToWide("\xC3\xA9"), WT("\u00E9"));
  EXPECT_EQ(Utf8ToWide("\xE2\x82\xAC"), WT("\u20AC"));
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), WT("\xD83D\xDE00"));
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), WT("\xD800"));  // encoded surrogates pass as they are
  EXPECT_EQ(Utf8ToWide("\xF4\x90\x80\x80"), WT("\xDC00\xDC00"));  // beyond U+10FFFF: not rejected
  EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), WString(WT("a\0b"), 3));
  for (const char* invalid : {"\xC0\x80", "\xC1\xBF", "a\xE0\x80\x80", "\xF0\x80\x80\x80", "ok\xC3",
                              "\xE2\x82", "\xE2\x28\xAC", "\x80", "\xF8\x88\x80\x80\x80", "\xFF"}) {
    EXPECT_EQ(Utf8ToWide(invalid), WT("")) << invalid;
  }
  EXPECT_EQ(Utf8ToWide(""), WT(""));
}

TEST(WideTextUtf8, EncodesAndRejectsUnpairedSurrogates) {
  EXPECT_EQ(WideToUtf8(WT("a\u00E9\u20AC")), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(WideToUtf8(WT("\xD83D\xDE00")), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(WT("\U0010FFFF")), "\xF4\x8F\xBF\xBF");
  EXPECT_EQ(WideToUtf8(WT("abc\xD800xyz")), "");
  EXPECT_EQ(WideToUtf8(WT("abc\xD800")), "");
  EXPECT_EQ(WideToUtf8(WT("\xDE00\xD83D")), "");
  EXPECT_EQ(WideToUtf8(WT("")), "");
}

TEST(WideTextUtf8, RoundTripsEveryCodePoint) {
  WString all;
  for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x3F) {
    if (c >= 0xD800 && c < 0xE000) continue;
    if (c < 0x10000) {
      all += static_cast<WCHAR>(c);
    } else {
      all += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      all += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  EXPECT_EQ(Utf8ToWide(WideToUtf8(all)), all);
}

TEST(WideTextAnsi, ConvertsInCodePage1252) {
  ScopedMachine machine(Machine("code_page", 1252));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(AnsiToWide("Fax \x80\xE9\x9F\x81"), WT("Fax \u20AC\u00E9\u0178\u0081"));
  EXPECT_EQ(WideToAnsi(WT("Fax \u20AC\u00E9\u0178\u0081")), "Fax \x80\xE9\x9F\x81");
  EXPECT_EQ(WideToAnsi(WT("\u65E5x")), "?x");  // not in the code page
  EXPECT_EQ(AnsiToWide(""), WT(""));
  EXPECT_EQ(WideToAnsi(WT("")), "");
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), WString(WT("a\0b"), 3));
}

TEST(WideTextAnsi, ConvertsInCodePage932) {
  ScopedMachine machine(Machine("code_page", 932));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(AnsiToWide("\x93\xFA\x96\x7B\x8C\xEA a\\"), WT("\u65E5\u672C\u8A9E a\\"));
  EXPECT_EQ(WideToAnsi(WT("\u65E5\u672C\u8A9E a\\")), "\x93\xFA\x96\x7B\x8C\xEA a\\");
  EXPECT_EQ(AnsiToWide("\xB1"), WT("\uFF71"));  // half-width katakana, one byte
  EXPECT_EQ(WideToAnsi(WT("\u00E9")), "?");
}

TEST(WideTextAnsi, ConvertsInCodePage65001) {
  ScopedMachine machine(Machine("code_page", 65001));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(AnsiToWide("\xE2\x82\xAC"), WT("\u20AC"));
  EXPECT_EQ(WideToAnsi(WT("\u20AC\xD83D\xDE00")), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(WideTextCase, OnlyAsciiLettersChange) {
  EXPECT_EQ(ToUpperAscii(WT("abz AZ 09 \u00E9\u0101")), WT("ABZ AZ 09 \u00E9\u0101"));
  EXPECT_EQ(ToLowerAscii(WT("ABZ az @[ \u00C9")), WT("abz az @[ \u00C9"));
}

TEST(WideTextFixedPoint, FormatsWithTheUsersSeparator) {
  {
    ScopedMachine machine;
    EXPECT_EQ(DecimalSeparator(), WT('.'));
    EXPECT_EQ(FormatFixedPoint(1234, 2), WT("12.34"));
    EXPECT_EQ(FormatFixedPoint(5, 1), WT("0.5"));
    EXPECT_EQ(FormatFixedPoint(-15, 1), WT("-1.5"));
    EXPECT_EQ(FormatFixedPoint(-15, 0), WT("-15"));
    EXPECT_EQ(FormatFixedPoint(7, 3), WT("0.007"));
    EXPECT_EQ(FormatFixedPoint(INT32_MIN, 0), WT("-2147483648"));
    EXPECT_EQ(FormatFixedPoint(INT32_MAX, 4), WT("214748.3647"));
  }
  ScopedMachine machine(Machine("decimal_separator", ","));
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(DecimalSeparator(), WT(','));
  EXPECT_EQ(FormatFixedPoint(1234, 2), WT("12,34"));
}

TEST(WideTextFixedPoint, ParsesAndRoundsHalfAwayFromZero) {
  struct Case {
    const WCHAR* text;
    std::int32_t expected;
  };
  ScopedMachine machine;
  for (const Case& c : std::vector<Case>{{WT("12.6"), 13},
                                         {WT("12.4"), 12},
                                         {WT("2.5"), 3},
                                         {WT("-2.5"), -3},
                                         {WT("-2.4"), -2},
                                         {WT("  \t7"), 7},
                                         {WT("+8.5x"), 9},
                                         {WT("1e2"), 100},
                                         {WT("0x10"), 16},
                                         {WT("0x.8"), 1},
                                         {WT("0x-1"), 0},
                                         {WT("-0x-1"), 0},
                                         {WT("0xinf"), 0},
                                         {WT(""), 0},
                                         {WT("abc"), 0},
                                         {WT("--1"), 0},
                                         {WT(".5"), 1},
                                         {WT("12,6"), 12},
                                         {WT("2147483647"), 2147483647},
                                         {WT("-2147483648"), INT32_MIN},
                                         {WT("2147483647.5"), INT32_MIN},
                                         {WT("-2147483648.6"), INT32_MIN},
                                         {WT("1e300"), INT32_MIN},
                                         {WT("1e999"), INT32_MIN},
                                         {WT("-1e999"), INT32_MIN},
                                         {WT("1e-999"), 0},
                                         {WT("nan"), INT32_MIN},
                                         {WT("3\u00E9"), 3}}) {
    EXPECT_EQ(ParseRoundedInt(c.text), c.expected) << std::string(c.text, c.text + 5).c_str();
  }
  machine.SetSettings(Machine("decimal_separator", ","));
  EXPECT_EQ(ParseRoundedInt(WT("12,6")), 13);
  EXPECT_EQ(ParseRoundedInt(WT("12.6")), 13);  // the first "," only is replaced; "." still reads
}

TEST(WideTextLists, SplitKeepsOrDropsTheEmptyLastPiece) {
  EXPECT_EQ(SplitString(WT("a;b;"), WT(";"), false), (Pieces{WT("a"), WT("b"), WT("")}));
  EXPECT_EQ(SplitString(WT("a;b;"), WT(";"), true), (Pieces{WT("a"), WT("b")}));
  EXPECT_EQ(SplitString(WT("a;;b"), WT(";"), true), (Pieces{WT("a"), WT(""), WT("b")}));
  EXPECT_EQ(SplitString(WT(""), WT(";"), false), (Pieces{WT("")}));
  EXPECT_EQ(SplitString(WT(""), WT(";"), true), Pieces{});
  EXPECT_EQ(SplitString(WT("1::2::"), WT("::"), true), (Pieces{WT("1"), WT("2")}));
  EXPECT_EQ(SplitString(WT("a;b"), WT(""), false), (Pieces{WT("a;b")}));
  EXPECT_EQ(SplitString(WT(""), WT(""), true), Pieces{});
  EXPECT_EQ(JoinStrings({WT("a"), WT(""), WT("b")}), WT("a;;b"));
  EXPECT_EQ(JoinStrings({}), WT(""));
}

TEST(WideTextEscapes, FileNamesEscapeTheTenCharacters) {
  EXPECT_EQ(EscapeFileName(WT("\t\"*/:<>?\\|")), WT("_09_22_2A_2F_3A_3C_3E_3F_5C_7C"));
  EXPECT_EQ(EscapeFileName(WT("Fax_1 A.json\u00E9")), WT("Fax_1 A.json\u00E9"));
  EXPECT_EQ(EscapeFileName(WString(WT("a\0b"), 3)), WString(WT("a\0b"), 3));
  EXPECT_EQ(ToForwardSlashes(WT("C:\\a\\b/c")), WT("C:/a/b/c"));
  EXPECT_TRUE(IsHexDigit(WT('0')) && IsHexDigit(WT('f')) && IsHexDigit(WT('F')));
  EXPECT_FALSE(IsHexDigit(WT('g')) || IsHexDigit(WT('G')) || IsHexDigit(WT('/')) ||
               IsHexDigit(0xFF10));
}

TEST(WideTextEscapes, UnescapeCDecodesSequences) {
  EXPECT_EQ(UnescapeC(WT("\\x41Z")), WT("AZ"));
  EXPECT_EQ(UnescapeC(WT("\\x4142")), WT("\u0414") WT("2"));
  EXPECT_EQ(UnescapeC(WT("\\101\\0")), WString(WT("A\0"), 2));
  EXPECT_EQ(UnescapeC(WT("\\1012")), WT("A2"));
  EXPECT_EQ(UnescapeC(WT("\\q\\8")), WT("q8"));
  EXPECT_EQ(UnescapeC(WT("\\xZ")), WT("Z"));
  EXPECT_EQ(UnescapeC(WT("\\X4a\\777\\08")), (WString{WT('J'), WT('\u01FF'), WT('\0'), WT('8')}));
  EXPECT_EQ(UnescapeC(WT("\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\?\\\\")), WT("\a\b\f\n\r\t\v\"'?\\"));
  EXPECT_EQ(UnescapeC(WT("end\\")), WT("end"));
}

TEST(WideTextEscapes, RecordsRoundTrip) {
  EXPECT_EQ(EscapeField(WT("a:b;c\\")), WT("a\\cb\\rc\\\\"));
  EXPECT_EQ(JoinEscapedFields({WT("a:b;c\\")}), WT("a\\cb\\rc\\\\;"));
  EXPECT_EQ(JoinEscapedFields({WT("a:b"), WT("c;d")}), WT("a\\cb:c\\rd;"));
  EXPECT_EQ(JoinEscapedFields({}), WT(";"));
  EXPECT_EQ(UnescapeField(WT("a\\cb\\rc\\\\\\x\\")), WT("a:b;c\\"));
  EXPECT_EQ(ParseEscapedRecord(WT("a\\cb:c\\rd;")), (Pieces{WT("a:b"), WT("c;d")}));
  EXPECT_EQ(ParseEscapedRecord(WT("a:")), (Pieces{WT("a"), WT("")}));
  EXPECT_EQ(ParseEscapedRecords(WT("a:b;c;")),
            (std::vector<Pieces>{{WT("a"), WT("b")}, {WT("c")}}));
  EXPECT_EQ(ParseEscapedRecords(WT("a:;")), (std::vector<Pieces>{{WT("a"), WT("")}}));
  EXPECT_EQ(ParseEscapedRecords(WT("")), std::vector<Pieces>{});
  const std::vector<WString> fields{WT(""), WT("\\\\c"), WT(":;:"), WT("x")};
  EXPECT_EQ(ParseEscapedRecords(JoinEscapedFields(fields) + JoinEscapedFields({WT("y")})),
            (std::vector<Pieces>{fields, {WT("y")}}));
}

TEST(WideTextArrays, CopyOrAnswerNull) {
  EXPECT_EQ(NewWideArray(nullptr), nullptr);
  EXPECT_EQ(NewWideArray(WT("")), nullptr);
  WCHAR* copy = NewWideArray(WT("abc"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(WString(copy), WT("abc"));
  delete[] copy;
}

}  // namespace
}  // namespace faxapi
