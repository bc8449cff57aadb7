/*
 * Checks text conversion between code pages and UTF-16, the locale queries, and the debug-output
 * log, comparing return values, output and last errors with fixed expectations. The conversion
 * tests mostly set a code page through SystemCodePage, then convert through ToWide, ToNarrow or
 * ToUtf8, which ask for the size first and convert second. The tests that need exact buffer sizes,
 * lengths or errors call the API directly. The ScopedMachine of each test holds the settings that
 * the calls read, so changing them midway changes what later calls answer.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"
#include "support/scoped_machine.h"
#include "support/wine_differences.h"

namespace {

using faxapi::testing::CodePage;
using faxapi::testing::ScopedMachine;

// The code page that converts as the system code page number does: CP_ACP, once the machine's is
// that one; on Windows, where a test cannot set the system code page, the number itself unless it
// is the system's already.
UINT SystemCodePage(const ScopedMachine& machine, UINT number) {
#ifdef _WIN32
  static_cast<void>(machine);
  // A caller has to use the returned value and not assume CP_ACP, as here it may be the plain
  // number.
  return GetACP() == number ? CP_ACP : number;
#else
  // This changes what CP_ACP means from now on, also for a caller still holding the value of an
  // earlier call.
  machine.SetSettings(CodePage(number));
  return CP_ACP;
#endif
}

// Gives an empty string on failure. The second call is then skipped, so the last error of the size
// query is still there for the caller to read. Empty text ends the same way, because a length of 0
// is refused.
faxapi::WString ToWide(UINT code_page, const std::string& text, DWORD flags = 0) {
  const int size =
      MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  faxapi::WString out(size, WT('\0'));
  if (size > 0) {
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), out.data(),
                        size);
  }
  return out;
}

struct Narrow {
  std::string text;
  // Starts as neither TRUE nor FALSE, so that a call that never writes it cannot pass for one that
  // reported no substitution.
  BOOL used_default = -1;
};
// Passes the explicit length, so no NUL is counted or written. Both calls take the same flags and
// default character. The report is always asked for, which makes this unfit for UTF-8; use ToUtf8
// there.
Narrow ToNarrow(UINT code_page, const faxapi::WString& text, DWORD flags = 0,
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
std::string ToUtf8(UINT code_page, const faxapi::WString& text) {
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
  // The filler shows what was written: the last x must turn into the NUL.
  WCHAR wide[4] = {WT('x'), WT('x'), WT('x'), WT('x')};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 4), 4);
  // The explicit count of 4 brings the NUL into the comparison; a string built from the pointer
  // alone would stop before it.
  EXPECT_EQ(faxapi::WString(wide, 4), faxapi::WString(WT("abc\0"), 4));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 4), 3);

  SetLastError(0);
  // Three characters and the NUL need 4 units, one more than offered.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // One byte for the character and one for the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, WT("\u20AC"), -1, nullptr, 0, nullptr, nullptr), 2);
  char narrow[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, WT("ab"), -1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // A length of 0 or below -1 is a wrong parameter.
  using Answer = std::pair<int, DWORD>;
  // Result and last error are compared as one value. The error is cleared before each call, so an
  // old one cannot match by chance.
  const Answer refused{0, ERROR_INVALID_PARAMETER};
  for (int length : {0, -2}) {
    SetLastError(0);
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, "abc", length, wide, 4);
    const Answer to_wide{wide_size, GetLastError()};
    SetLastError(0);
    const int narrow_size =
        WideCharToMultiByte(CP_ACP, 0, WT("abc"), length, narrow, 2, nullptr, nullptr);
    const Answer to_narrow{narrow_size, GetLastError()};
    if (length == 0) {
      EXPECT_EQ(to_wide, refused);
      EXPECT_EQ(to_narrow, refused);
    } else {
      FAXAPI_EXPECT_EQ_TODO_WINE(to_wide, refused, "every negative length means a terminated text");
      FAXAPI_EXPECT_EQ_TODO_WINE(to_narrow, refused, "every negative length means a terminated text");
    }
  }
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, wide, 4), 0);
  // A null output asks for the size only when the output size is 0; with a size of 4 it is an
  // error.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0x100, "abc", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, Windows1252MapsEveryByte) {
  ScopedMachine machine;
  const UINT acp = SystemCodePage(machine, 1252);
  std::string all;
  // Byte 0 is left out, so byte n is found at index n - 1: 0x80 at 0x7F, and 255 units in all.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const faxapi::WString wide = ToWide(acp, all);
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(wide[0x80 - 1], WT('\u20AC'));
  // 0x81 and 0x9D have no character in this code page and become the control characters of the
  // same number, which lets the round trip below return every byte.
  EXPECT_EQ(wide[0x81 - 1], WT('\u0081'));
  EXPECT_EQ(wide[0x8A - 1], WT('\u0160'));
  EXPECT_EQ(wide[0x9D - 1], WT('\u009D'));
  EXPECT_EQ(wide[0xFF - 1], WT('\u00FF'));
  const Narrow back = ToNarrow(acp, wide, WC_NO_BEST_FIT_CHARS, "?");
  EXPECT_EQ(back.text, all);
  EXPECT_FALSE(back.used_default);
}

TEST(CodePages, Windows932UsesDoubleBytes) {
  ScopedMachine machine;
  const UINT acp = SystemCodePage(machine, 932);
  // Six bytes become four units: two double-byte characters, the space, and 0xB1, which is a
  // character by itself.
  EXPECT_EQ(ToWide(acp, "\x82\xA0\x82\xA2 \xB1"), WT("\u3042\u3044 \uFF71"));
  // These single bytes have no standard character and land in the private use area.
  EXPECT_EQ(ToWide(acp, "\xA0\xFD"), WT("\uF8F0\uF8F1"));
  EXPECT_EQ(ToNarrow(acp, WT("\u3042\u3044")).text, "\x82\xA0\x82\xA2");
  EXPECT_EQ(MultiByteToWideChar(acp, 0, "\x82\xA0", 2, nullptr, 0), 1);
  // A lead byte without its trail byte.
  EXPECT_EQ(ToWide(acp, "a\x82"), WT("a\u30FB"));
  // The empty string stands for failure here: ToWide stopped after its size query, whose error is
  // read next.
  EXPECT_EQ(ToWide(acp, "a\x82", MB_ERR_INVALID_CHARS), WT(""));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, NoBestFitSubstitutesAndReportsIt) {
  ScopedMachine machine;
  UINT acp = SystemCodePage(machine, 932);
  // U+00A5 (yen) has only a best-fit mapping in 932.
  EXPECT_EQ(ToNarrow(acp, WT("\u00A5")).text, "\\");
  // Two of the four characters have no exact mapping: a stays, U+00A5 becomes _, U+3042 becomes 82
  // A0, and U+00E9 becomes _.
  Narrow exact = ToNarrow(acp, WT("a\u00A5\u3042\u00E9"), WC_NO_BEST_FIT_CHARS, "_");
  EXPECT_EQ(exact.text, "a_\x82\xA0_");
  EXPECT_TRUE(exact.used_default);
  exact = ToNarrow(acp, WT("a\u3042"), WC_NO_BEST_FIT_CHARS, "_");
  EXPECT_EQ(exact.text, "a\x82\xA0");
  EXPECT_FALSE(exact.used_default);
  // The size query reports the substitution too.
  BOOL used = FALSE;
  // The flag starts as FALSE and there is no output buffer, so TRUE can only come from the query
  // itself.
  EXPECT_EQ(WideCharToMultiByte(acp, WC_NO_BEST_FIT_CHARS, WT("\u00E9"), 1, nullptr, 0, "?", &used),
            1);
  EXPECT_TRUE(used);

  acp = SystemCodePage(machine, 1252);
  exact = ToNarrow(acp, WT("\u00E9\u0100\xD83D\xDE00\xD800"), WC_NO_BEST_FIT_CHARS, "?");
  // A pair of surrogates is one character: one default character.
  FAXAPI_EXPECT_EQ_TODO_WINE(exact.text, "\xE9???", "each unit of the pair is replaced");
  EXPECT_TRUE(exact.used_default);
}

TEST(CodePages, Utf8CodePage) {
  ScopedMachine machine;
  const UINT acp = SystemCodePage(machine, 65001);
  EXPECT_EQ(ToWide(acp, "\xE2\x82\xAC\xF0\x9F\x98\x80"), WT("\u20AC\xD83D\xDE00"));
  // 0xFF can never occur in UTF-8. It alone is replaced, and the z after it survives.
  EXPECT_EQ(ToWide(acp, "a\xFFz"), WT("a\uFFFDz"));
  EXPECT_EQ(ToUtf8(acp, WT("\u20AC")), "\xE2\x82\xAC");
  EXPECT_EQ(ToUtf8(CP_UTF8, WT("a\xDC00")), "a\xEF\xBF\xBD");
  // CP_UTF8 must not depend on the system code page: read as 1252, the two bytes below would give
  // two characters.
  SystemCodePage(machine, 1252);
  EXPECT_EQ(ToWide(CP_UTF8, "\xC3\xA9"), WT("\u00E9"));
}

// As on Windows: into UTF-8 the only flag is WC_ERR_INVALID_CHARS, and a default character or
// the report of its use is a wrong parameter; the flag is refused for other code pages.
TEST(CodePages, IntoUtf8NothingIsSubstituted) {
  ScopedMachine machine;
  UINT acp = SystemCodePage(machine, 65001);
  // Returns the byte count with the bytes on success, or 0 with the last error as text, so that
  // one comparison covers either outcome. The failed lambda below builds the second form.
  const auto convert = [](UINT code_page, DWORD flags, const faxapi::WString& text,
                          const char* default_char, BOOL* used) {
    // Large enough for the longest result expected below, 7 bytes.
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
  for (const UINT code_page : {UINT{CP_UTF8}, acp}) {
    SCOPED_TRACE(code_page);
    FAXAPI_EXPECT_EQ_TODO_WINE(convert(code_page, WC_NO_BEST_FIT_CHARS, WT("a"), nullptr, nullptr),
                               failed(ERROR_INVALID_FLAGS), "UTF-8 takes every flag");
    FAXAPI_EXPECT_EQ_TODO_WINE(convert(code_page, 0, WT("a"), "?", nullptr),
                               failed(ERROR_INVALID_PARAMETER), "UTF-8 takes a default character");
    FAXAPI_EXPECT_EQ_TODO_WINE(convert(code_page, 0, WT("a"), nullptr, &used),
                               failed(ERROR_INVALID_PARAMETER), "UTF-8 reports no default's use");
    // 1 byte for a, 2 for U+00E9 and 4 for the pair make 7.
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS, WT("a\u00E9\xD83D\xDE00"), nullptr, nullptr),
              std::make_pair(7, std::string("a\xC3\xA9\xF0\x9F\x98\x80")));
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS, WT("a\xD800"), nullptr, nullptr),
              failed(ERROR_NO_UNICODE_TRANSLATION));
    // The literal is split because a is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(convert(code_page, WC_ERR_INVALID_CHARS,
                      WT("\xDC00")
                      WT("a"),
                      nullptr, nullptr),
              failed(ERROR_NO_UNICODE_TRANSLATION));
    // Without the flag the lone surrogate becomes the three bytes of U+FFFD, 4 with the a.
    EXPECT_EQ(convert(code_page, 0, WT("a\xD800"), nullptr, nullptr),
              std::make_pair(4, std::string("a\xEF\xBF\xBD")));
  }
  // Where SystemCodePage returned the number itself, the system code page was not changed and
  // GetACP would answer something else.
  if (acp == CP_ACP) {
    EXPECT_EQ(GetACP(), 65001u);
  }
  acp = SystemCodePage(machine, 1252);
  if (acp == CP_ACP) {
    EXPECT_EQ(GetACP(), 1252u);
  }
  FAXAPI_EXPECT_EQ_TODO_WINE(convert(acp, WC_ERR_INVALID_CHARS, WT("a"), nullptr, nullptr),
                             failed(ERROR_INVALID_FLAGS), "every code page takes the flag");
  FAXAPI_EXPECT_EQ_TODO_WINE(convert(CP_UTF8, 0, WT("a"), "?", nullptr),
                             failed(ERROR_INVALID_PARAMETER), "UTF-8 takes a default character");
  EXPECT_EQ(convert(acp, WC_NO_BEST_FIT_CHARS, WT("a\u0100"), "?", &used),
            std::make_pair(2, std::string("a?")));
  EXPECT_TRUE(used);
}

TEST(CodePages, ConversionsOnManyThreads) {
  ScopedMachine machine;
  const UINT acp = SystemCodePage(machine, 932);
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed. The sums are read only after
  // every thread has been joined.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value, since the loop changes it while the threads run.
    threads.emplace_back([&failures, t, acp] {
      for (int i = 0; i < 2000; ++i) {
        // The last byte, 0x7B, is also the ASCII code of {, so it converts rightly only as the
        // trail byte of 0x96.
        if (ToWide(acp, "\x93\xFA\x96\x7B") != WT("\u65E5\u672C") ||
            ToNarrow(acp, WT("\u65E5\u672C")).text != "\x93\xFA\x96\x7B") {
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
  // The size counts the NUL: one unit for the comma and one for the end. That is why a buffer of 1
  // is too small below.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0), 2);
  WCHAR text[4] = {WT('x'), WT('x'), WT('x'), WT('x')};
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4), 2);
  EXPECT_EQ(faxapi::WString(text, 2), faxapi::WString(WT(",\0"), 2));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x1234, text, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // With no separator set, the answer goes back to a point, and the call sees the change at once.
  machine.SetSettings(Json::Value(Json::objectValue));
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 4), 2);
  EXPECT_EQ(text[0], WT('.'));
}

TEST(Locale, UserInterfaceLanguage) {
  ScopedMachine machine;
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  Json::Value settings(Json::objectValue);
  settings["ui_language"] = 0x0411;
  machine.SetSettings(settings);
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0411);
}

TEST(DebugOutput, AppendsLinesToTheMachineLog) {
  FAXAPI_STAND_IN_ONLY("its debugger-output log");
  ScopedMachine machine;
  OutputDebugStringW(WT("Json File Parse error!\r\n"));
  OutputDebugStringW(WT("\u00E9"));
  OutputDebugStringW(nullptr);
  // Binary mode keeps the line ends as they were written, since the comparison below counts each
  // of them.
  std::ifstream log(machine.folder() / "debug_output.log", std::ios::binary);
  std::stringstream content;
  content << log.rdbuf();
  // Each text is followed by a line feed of its own, even after the \r\n of the first, which gives
  // \r\n\n. The second text is logged as UTF-8, and the null pointer adds nothing, not even an
  // empty line.
  EXPECT_EQ(content.str(), "Json File Parse error!\r\n\n\xC3\xA9\n");
}

}  // namespace
