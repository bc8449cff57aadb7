#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_machine.h"

namespace {

using faxapi::testing::CodePage;
using faxapi::testing::ScopedMachine;

std::u16string ToWide(UINT code_page, const std::string& text, DWORD flags = 0) {
  const int size =
      MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string out(size, u'\0');
  if (size > 0) {
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), out.data(),
                        size);
  }
  return out;
}

struct Narrow {
  std::string text;
  BOOL used_default = -1;
};
Narrow ToNarrow(UINT code_page, const std::u16string& text, DWORD flags = 0,
                const char* default_char = nullptr) {
  Narrow result;
  const int size = WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, default_char, &result.used_default);
  result.text.resize(size);
  if (size > 0) {
    WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()),
                        result.text.data(), size, default_char, &result.used_default);
  }
  return result;
}

// Into UTF-8, which takes neither a default character nor the report of its use.
std::string ToUtf8(UINT code_page, const std::u16string& text) {
  const int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  if (size > 0) {
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

TEST(CodePages, SizesAndBuffersFollowWindows) {
  ScopedMachine machine;
  // -1: NUL-terminated, the NUL counted and written.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
  char16_t wide[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc\0", 4));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 4), 3);

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 2);
  char narrow[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  for (int length : {0, -2}) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", length, wide, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", length, narrow, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0x100, "abc", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, Windows1252MapsEveryByte) {
  ScopedMachine machine(CodePage(1252));
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::u16string wide = ToWide(CP_ACP, all);
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x81 - 1], u'\u0081');
  EXPECT_EQ(wide[0x8A - 1], u'\u0160');
  EXPECT_EQ(wide[0x9D - 1], u'\u009D');
  EXPECT_EQ(wide[0xFF - 1], u'\u00FF');
  const Narrow back = ToNarrow(CP_ACP, wide, WC_NO_BEST_FIT_CHARS, "?");
  EXPECT_EQ(back.text, all);
  EXPECT_FALSE(back.used_default);
}

TEST(CodePages, Windows932UsesDoubleBytes) {
  ScopedMachine machine(CodePage(932));
  EXPECT_EQ(ToWide(CP_ACP, "\x82\xA0\x82\xA2 \xB1"), u"\u3042\u3044 \uFF71");
  EXPECT_EQ(ToWide(CP_ACP, "\xA0\xFD"), u"\uF8F0\uF8F1");
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u3042\u3044").text, "\x82\xA0\x82\xA2");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\x82\xA0", 2, nullptr, 0), 1);
  // A lead byte without its trail byte.
  EXPECT_EQ(ToWide(CP_ACP, "a\x82"), u"a\u30FB");
  EXPECT_EQ(ToWide(CP_ACP, "a\x82", MB_ERR_INVALID_CHARS), u"");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, NoBestFitSubstitutesAndReportsIt) {
  ScopedMachine machine(CodePage(932));
  // U+00A5 (yen) has only a best-fit mapping in 932.
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u00A5").text, "\\");
  Narrow exact = ToNarrow(CP_ACP, u"a\u00A5\u3042\u00E9", WC_NO_BEST_FIT_CHARS, "_");
  EXPECT_EQ(exact.text, "a_\x82\xA0_");
  EXPECT_TRUE(exact.used_default);
  exact = ToNarrow(CP_ACP, u"a\u3042", WC_NO_BEST_FIT_CHARS, "_");
  EXPECT_EQ(exact.text, "a\x82\xA0");
  EXPECT_FALSE(exact.used_default);
  // The size query reports the substitution too.
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, u"\u00E9", 1, nullptr, 0, "?", &used),
            1);
  EXPECT_TRUE(used);

  machine.SetSettings(CodePage(1252));
  exact = ToNarrow(CP_ACP, u"\u00E9\u0100\xD83D\xDE00\xD800", WC_NO_BEST_FIT_CHARS, "?");
  EXPECT_EQ(exact.text, "\xE9???");
  EXPECT_TRUE(exact.used_default);
}

TEST(CodePages, Utf8CodePage) {
  ScopedMachine machine(CodePage(65001));
  EXPECT_EQ(ToWide(CP_ACP, "\xE2\x82\xAC\xF0\x9F\x98\x80"), u"\u20AC\xD83D\xDE00");
  EXPECT_EQ(ToWide(CP_ACP, "a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(ToUtf8(CP_ACP, u"\u20AC"), "\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");
  machine.SetSettings(CodePage(1252));
  EXPECT_EQ(ToWide(CP_UTF8, "\xC3\xA9"), u"\u00E9");
}

// As on Windows: into UTF-8 the only flag is WC_ERR_INVALID_CHARS, and a default character or
// the report of its use is a wrong parameter; the flag is refused for other code pages.
TEST(CodePages, IntoUtf8NothingIsSubstituted) {
  ScopedMachine machine(CodePage(65001));
  const auto convert = [](UINT code_page, DWORD flags, const std::u16string& text,
                          const char* default_char, BOOL* used) {
    char out[16];
    SetLastError(0);
    const int written =
        WideCharToMultiByte(code_page, flags, text.data(), static_cast<int>(text.size()), out,
                            sizeof out, default_char, used);
    return std::make_pair(written,
                          written > 0 ? std::string(out, written) : std::to_string(GetLastError()));
  };
  BOOL used = FALSE;
  const auto failed = [](DWORD error) { return std::make_pair(0, std::to_string(error)); };
  for (const UINT code_page : {CP_UTF8, CP_ACP}) {
    SCOPED_TRACE(code_page);
    EXPECT_EQ(convert(code_page, WC_NO_BEST_FIT_CHARS, u"a", nullptr, nullptr),
              failed(ERROR_INVALID_FLAGS));
    EXPECT_EQ(convert(code_page, 0, u"a", "?", nullptr), failed(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(convert(code_page, 0, u"a", nullptr, &used), failed(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS, u"a\u00E9\xD83D\xDE00", nullptr, nullptr),
              std::make_pair(7, std::string("a\xC3\xA9\xF0\x9F\x98\x80")));
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS, u"a\xD800", nullptr, nullptr),
              failed(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS,
                      u"\xDC00"
                      u"a",
                      nullptr, nullptr),
              failed(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(convert(code_page, 0, u"a\xD800", nullptr, nullptr),
              std::make_pair(4, std::string("a\xEF\xBF\xBD")));
  }
  EXPECT_EQ(GetACP(), 65001u);
  machine.SetSettings(CodePage(1252));
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(convert(CP_ACP, WC_ERR_INVALID_CHARS, u"a", nullptr, nullptr),
            failed(ERROR_INVALID_FLAGS));
  EXPECT_EQ(convert(CP_UTF8, 0, u"a", "?", nullptr), failed(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(convert(CP_ACP, WC_NO_BEST_FIT_CHARS, u"a\u0100", "?", &used),
            std::make_pair(2, std::string("a?")));
  EXPECT_TRUE(used);
}

TEST(CodePages, ConversionsOnManyThreads) {
  ScopedMachine machine(CodePage(932));
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 2000; ++i) {
        if (ToWide(CP_ACP, "\x93\xFA\x96\x7B") != u"\u65E5\u672C" ||
            ToNarrow(CP_ACP, u"\u65E5\u672C").text != "\x93\xFA\x96\x7B") {
          ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(Locale, DecimalSeparatorWithSizeQuery) {
  Json::Value settings(Json::objectValue);
  settings["decimal_separator"] = ",";
  ScopedMachine machine(settings);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
  char16_t text[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4), 2);
  EXPECT_EQ(std::u16string(text, 2), std::u16string(u",\0", 2));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, text, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  machine.SetSettings(Json::Value(Json::objectValue));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4), 2);
  EXPECT_EQ(text[0], u'.');
}

TEST(Locale, UserInterfaceLanguage) {
  ScopedMachine machine;
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  Json::Value settings(Json::objectValue);
  settings["ui_language"] = 0x0411;
  machine.SetSettings(settings);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
}

TEST(DebugOutput, AppendsLinesToTheMachineLog) {
  ScopedMachine machine;
  OutputDebugStringW(u"Json File Parse error!\r\n");
  OutputDebugStringW(u"\u00E9");
  OutputDebugStringW(nullptr);
  std::ifstream log(machine.folder() / "debug_output.log", std::ios::binary);
  std::stringstream content;
  content << log.rdbuf();
  EXPECT_EQ(content.str(), "Json File Parse error!\r\n\n\xC3\xA9\n");
}

}  // namespace
