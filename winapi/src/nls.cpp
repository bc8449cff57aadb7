// Code page conversions over iconv, and the locale information of the user.
#include <iconv.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine.h"

namespace {

// The byte order is spelled out because a plain "UTF-16" lets iconv write or expect a byte order
// mark. With the native order, char16_t buffers can be handed to iconv as they are.
constexpr const char* kWideName =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Bytes that Windows maps although iconv's table leaves them undefined.
struct Extra {
  unsigned char byte;
  char16_t unit;
};
// Each byte maps to the control character of the same value. The tables serve both directions:
// Decode searches them by byte, Encode by unit, and both only after iconv has refused the input.
constexpr Extra kExtra1252[] = {
    {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
constexpr Extra kExtra932[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// What Decode and Encode need to know of a code page. Without extras the pointer stays null and
// the count 0, so the searches run over an empty range and find nothing.
struct CodePage {
  UINT number = 0;
  bool ascii_compatible = false;
  bool utf8 = false;
  char16_t wide_default = u'?';  // for undecodable bytes
  const Extra* extra = nullptr;
  std::size_t extra_count = 0;
};

// Accepts every number. One that iconv does not know is noticed only when DescriptorCache fails to
// open it, and one that is not listed as ASCII compatible merely loses the shortcut for plain
// ASCII text.
CodePage DescribeCodePage(UINT number) {
  CodePage page;
  page.number = number;
  page.utf8 = number == CP_UTF8;
  page.ascii_compatible = number == CP_UTF8 || number == 874 || number == 932 || number == 936 ||
                          number == 949 || number == 950 || (number >= 1250 && number <= 1258);
  if (number == CP_UTF8) page.wide_default = 0xFFFD;
  if (number == 932) page.wide_default = 0x30FB;
  if (number == 1252) {
    page.extra = kExtra1252;
    page.extra_count = std::size(kExtra1252);
  } else if (number == 932) {
    page.extra = kExtra932;
    page.extra_count = std::size(kExtra932);
  }
  return page;
}

// iconv descriptors carry conversion state, so each thread keeps its own, opened on first use.
class DescriptorCache {
 public:
  // Runs as the thread ends. Entries whose opening failed hold kInvalid and have nothing to close.
  ~DescriptorCache() {
    for (const Entry& entry : entries_) {
      if (entry.descriptor != kInvalid) iconv_close(entry.descriptor);
    }
  }
  // The descriptor from (to_wide) or to the code page, reset to its initial state; kInvalid when
  // iconv does not know the code page.
  iconv_t Get(const CodePage& page, bool to_wide) {
    // The direction is part of the key: a code page used both ways has two descriptors.
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return entry.number == page.number && entry.to_wide == to_wide;
    });
    if (it == entries_.end()) {
      // Large enough for "CP", the ten digits of the largest UINT and the NUL: 13 bytes.
      char name[16];
      std::snprintf(name, sizeof name, page.utf8 ? "UTF-8" : "CP%u", page.number);
      // A failed opening is stored too, so an unknown code page costs one iconv_open per thread
      // and direction, not one per call.
      entries_.push_back({page.number, to_wide,
                          to_wide ? iconv_open(kWideName, name) : iconv_open(name, kWideName)});
      it = std::prev(entries_.end());
    }
    // An earlier conversion may have stopped inside a sequence or in a shifted state, which would
    // distort the start of the next text.
    if (it->descriptor != kInvalid) iconv(it->descriptor, nullptr, nullptr, nullptr, nullptr);
    return it->descriptor;
  }

  // The value iconv_open returns on failure. The cast from an integer to a pointer type is not
  // allowed in a constant expression, hence const and not constexpr.
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

 private:
  struct Entry {
    UINT number;
    bool to_wide;
    iconv_t descriptor;
  };
  std::vector<Entry> entries_;
};

DescriptorCache& Descriptors() {
  thread_local DescriptorCache cache;
  return cache;
}

bool IsAscii(const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

bool IsAscii(const char16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (units[i] >= 0x80) return false;
  }
  return true;
}

// Decode gives kInvalidChars only when strict. Encode never gives it: it substitutes and reports
// that through used_default. The output text is meaningful only with kOk.
enum class Result { kOk, kInvalidCodePage, kInvalidChars };

// Decodes count bytes of the code page into out. Undecodable bytes become the code page's
// default unit, or fail the whole conversion when strict.
Result Decode(const CodePage& page, const char* source, std::size_t count, bool strict,
              std::u16string& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  // Bytes below 0x80 stand for the same unit in these code pages, so each is just widened and
  // iconv is not touched.
  if (page.ascii_compatible && IsAscii(bytes, count)) {
    out.assign(bytes, bytes + count);
    return Result::kOk;
  }
  const iconv_t descriptor = Descriptors().Get(page, true);
  if (descriptor == DescriptorCache::kInvalid) return Result::kInvalidCodePage;
  // No code page gives more units than bytes; the extra room is for the replacement units.
  out.resize(count + 1);
  char* in = const_cast<char*>(source);
  std::size_t in_left = count;
  std::size_t written = 0;
  while (in_left > 0) {
    char* target = reinterpret_cast<char*>(out.data() + written);
    std::size_t target_left = (out.size() - written) * sizeof(char16_t);
    const std::size_t converted = iconv(descriptor, &in, &in_left, &target, &target_left);
    // iconv lowers target_left by the bytes it wrote, also when it fails. With 5 units of room and
    // 4 bytes left, 3 units are written.
    written = out.size() - target_left / sizeof(char16_t);
    if (converted != static_cast<std::size_t>(-1)) break;
    // Only room was lacking. in and written already stand behind what was converted, so the next
    // round goes on from there.
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // An invalid or incomplete sequence at *in: one byte is replaced and skipped.
    const auto byte = static_cast<unsigned char>(*in);
    // The extras are looked up before strict is considered, so a byte that Windows maps passes
    // even a strict conversion.
    const Extra* extra = std::find_if(page.extra, page.extra + page.extra_count,
                                      [byte](const Extra& e) { return e.byte == byte; });
    if (extra == page.extra + page.extra_count && strict) return Result::kInvalidChars;
    if (written == out.size()) out.resize(out.size() * 2);
    out[written++] = extra != page.extra + page.extra_count ? extra->unit : page.wide_default;
    // Only one byte is given up, so whatever follows gets its own chance. In UTF-8, E2 82 41 fails
    // at E2, then at 82, and gives U+FFFD, U+FFFD, "A".
    ++in;
    --in_left;
    // Drops what iconv may remember of the broken sequence, so that the next byte starts a new
    // one.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(written);
  return Result::kOk;
}

// Encodes count units into the code page; units it lacks become the default character.
Result Encode(const CodePage& page, const char16_t* source, std::size_t count,
              std::string_view default_char, bool& used_default, std::string& out) {
  if (page.ascii_compatible && IsAscii(source, count)) {
    out.assign(source, source + count);
    return Result::kOk;
  }
  const iconv_t descriptor = Descriptors().Get(page, false);
  if (descriptor == DescriptorCache::kInvalid) return Result::kInvalidCodePage;
  // Three bytes a unit are enough for UTF-8, where a surrogate pair takes four bytes for two
  // units. For other code pages this is a first guess that grows on E2BIG.
  out.resize(count * 3 + 4);
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(source));
  std::size_t in_left = count * sizeof(char16_t);
  std::size_t written = 0;
  // May move out's storage, which is harmless only because target is computed anew from written in
  // each round.
  const auto append = [&](std::string_view bytes) {
    if (out.size() - written < bytes.size()) out.resize(out.size() * 2 + bytes.size());
    std::memcpy(out.data() + written, bytes.data(), bytes.size());
    written += bytes.size();
  };
  while (in_left > 0) {
    char* target = out.data() + written;
    std::size_t target_left = out.size() - written;
    const std::size_t converted = iconv(descriptor, &in, &in_left, &target, &target_left);
    written = out.size() - target_left;
    // Any other return value means that all input was consumed. It may count irreversible
    // conversions, which are not looked at here; EncodeExactly finds them by decoding.
    if (converted != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // A unit the code page lacks, a lone surrogate, or a pair the code page lacks.
    char16_t unit;
    std::memcpy(&unit, in, sizeof unit);
    std::size_t skip = 1;
    // A complete pair is skipped as one character and gets one substitute: D83D DE00 sets skip to
    // 2. In D83D 0041 only the first unit is replaced and 0041 is converted in the next round. The
    // check of in_left keeps the read of next inside the input.
    if (unit >= 0xD800 && unit < 0xDC00 && in_left >= 4) {
      char16_t next;
      std::memcpy(&next, in + 2, sizeof next);
      if (next >= 0xDC00 && next < 0xE000) skip = 2;
    }
    const Extra* extra = std::find_if(page.extra, page.extra + page.extra_count,
                                      [unit](const Extra& e) { return e.unit == unit; });
    // The tables hold single units only, so a pair never matches. An extra is a true mapping and
    // leaves used_default alone.
    if (skip == 1 && extra != page.extra + page.extra_count) {
      append(std::string_view(reinterpret_cast<const char*>(&extra->byte), 1));
    } else if (page.utf8) {
      // U+FFFD in UTF-8; default_char is not used here. WideCharToMultiByte relies on used_default
      // to notice lone surrogates under WC_ERR_INVALID_CHARS.
      append("\xEF\xBF\xBD");
      used_default = true;
    } else {
      append(default_char);
      used_default = true;
    }
    in += skip * sizeof(char16_t);
    in_left -= skip * sizeof(char16_t);
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(written);
  return Result::kOk;
}

// Encodes without best-fit mappings: a character whose bytes do not decode back to it becomes
// the default character.
Result EncodeExactly(const CodePage& page, const char16_t* source, std::size_t count,
                     std::string_view default_char, bool& used_default, std::string& out) {
  // The whole text is encoded and decoded back first; only when that differs does the slower pass
  // go character by character. A text in which something was substituted normally takes that pass
  // too.
  Result result = Encode(page, source, count, default_char, used_default, out);
  if (result != Result::kOk || page.utf8 || (page.ascii_compatible && IsAscii(source, count))) {
    return result;
  }
  std::u16string back;
  if (Decode(page, out.data(), out.size(), true, back) == Result::kOk &&
      back == std::u16string_view(source, count)) {
    return result;
  }
  std::string exact;
  std::string piece;
  for (std::size_t i = 0; i < count;) {
    std::size_t length = 1;
    if (source[i] >= 0xD800 && source[i] < 0xDC00 && i + 1 < count && source[i + 1] >= 0xDC00 &&
        source[i + 1] < 0xE000) {
      length = 2;
    }
    bool substituted = false;
    // The result can be ignored: Encode fails only without a descriptor, and the call above has
    // already obtained the one this thread keeps.
    Encode(page, source + i, length, default_char, substituted, piece);
    // If a character came out as the byte of "A", it would decode to U+0041 and not to itself, so
    // the default replaces it. A piece that Encode already substituted is not checked again.
    if (!substituted && (Decode(page, piece.data(), piece.size(), true, back) != Result::kOk ||
                         back != std::u16string_view(source + i, length))) {
      piece = default_char;
      substituted = true;
    }
    used_default = used_default || substituted;
    exact += piece;
    i += length;
  }
  out = std::move(exact);
  return result;
}

CodePage LookUpCodePage(UINT code_page) {
  // Only CP_ACP is translated to the configured code page; other numbers are used as given.
  return DescribeCodePage(code_page == CP_ACP ? winapi_internal::Settings()->code_page : code_page);
}

// The scratch buffers of the conversions stay with their thread unless a conversion was large.
template <typename Text>
void Trim(Text& scratch) {
  // Swapping with an empty text frees the memory, which clear() would keep. The limit counts
  // units, so it is 2 MiB for UTF-16 and 1 MiB for bytes. Callers trim after Deliver, since this
  // empties the text.
  if (scratch.capacity() > (1u << 20)) Text().swap(scratch);
}

// Copies result into the caller's buffer the Windows way: size 0 asks for the count.
template <typename Unit>
int Deliver(const std::basic_string<Unit>& result, Unit* destination, int destination_size) {
  // The count is returned as an int, so a longer result cannot be reported.
  if (result.size() > static_cast<std::size_t>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int count = static_cast<int>(result.size());
  if (destination_size == 0) return count;
  // Nothing is copied when the buffer is too small. No NUL is added either: the result has one
  // only if the converted text included it.
  if (count > destination_size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(result.begin(), result.end(), destination);
  return count;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

// The whole text is converted into the thread's scratch buffer before anything reaches the caller,
// so asking for the count with size 0 costs as much as the conversion itself.
int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                               LPWSTR destination, int destination_size) {
  if (!source || source_length == 0 || source_length < -1 || destination_size < 0 ||
      (destination_size > 0 && !destination)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) return Fail(ERROR_INVALID_FLAGS);
  const CodePage page = LookUpCodePage(code_page);
  // With -1 the NUL is converted and counted as well: "ab" gives 3. With an explicit length of 2
  // it gives 2 and no terminator.
  const std::size_t count =
      source_length == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(source_length);
  thread_local std::u16string result;
  int answer = 0;
  switch (Decode(page, source, count, (flags & MB_ERR_INVALID_CHARS) != 0, result)) {
    case Result::kOk:
      answer = Deliver(result, destination, destination_size);
      break;
    case Result::kInvalidChars:
      answer = Fail(ERROR_NO_UNICODE_TRANSLATION);
      break;
    case Result::kInvalidCodePage:
      answer = Fail(ERROR_INVALID_PARAMETER);
      break;
  }
  Trim(result);
  return answer;
}

int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                               LPSTR destination, int destination_size, LPCSTR default_char,
                               LPBOOL used_default_char) {
  if (!source || source_length == 0 || source_length < -1 || destination_size < 0 ||
      (destination_size > 0 && !destination)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const CodePage page = LookUpCodePage(code_page);
  if (page.utf8) {
    // Every text has a UTF-8 form: nothing to fit, and no default character.
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
    // Callers must pass null for both with UTF-8, even if they never look at the answer.
    if (default_char || used_default_char) return Fail(ERROR_INVALID_PARAMETER);
  } else if ((flags & ~WC_NO_BEST_FIT_CHARS) != 0) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  const std::size_t count = source_length == -1 ? winapi_internal::WideLength(source) + 1
                                                : static_cast<std::size_t>(source_length);
  // The default character is one character of the code page: one byte, or a lead and a trail.
  std::string_view substitute = "?";
  if (default_char && *default_char) substitute = std::string_view(default_char, 1);
  // A second byte is taken only after a first one of 0x80 or more: "?x" gives "?", while 0x81 0x45
  // is kept as a pair. Null or an empty string leaves "?".
  if (default_char && *default_char && static_cast<unsigned char>(default_char[0]) >= 0x80 &&
      default_char[1]) {
    substitute = std::string_view(default_char, 2);
  }
  thread_local std::string result;
  bool used_default = false;
  // UTF-8 always goes to Encode, as its flag check has refused WC_NO_BEST_FIT_CHARS.
  const Result outcome = (flags & WC_NO_BEST_FIT_CHARS) != 0
                             ? EncodeExactly(page, source, count, substitute, used_default, result)
                             : Encode(page, source, count, substitute, used_default, result);
  int answer = 0;
  if (outcome != Result::kOk) {
    answer = Fail(ERROR_INVALID_PARAMETER);
  } else if (used_default && (flags & WC_ERR_INVALID_CHARS) != 0) {
    answer = Fail(ERROR_NO_UNICODE_TRANSLATION);  // a lone surrogate
  } else {
    // Set before Deliver, so the caller learns it also when asking for the count or when the
    // buffer is too small.
    if (used_default_char) *used_default_char = used_default ? TRUE : FALSE;
    answer = Deliver(result, destination, destination_size);
  }
  Trim(result);
  return answer;
}

UINT WINAPI GetACP() { return winapi_internal::Settings()->code_page; }

// Answers for the decimal separator only. The accepted locales all give the same user setting.
int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  if (size < 0 || (size > 0 && !data)) return Fail(ERROR_INVALID_PARAMETER);
  if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT && locale != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // LOCALE_NOUSEROVERRIDE is masked out: it is accepted but changes nothing.
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_SDECIMAL) return Fail(ERROR_INVALID_FLAGS);
  // Counted in units, the terminating NUL included.
  std::u16string text = winapi_internal::Settings()->decimal_separator;
  // Pushed into the text so that Deliver counts and copies it: for "," the answer is 2, also with
  // size 0.
  text.push_back(u'\0');
  return Deliver(text, data, size);
}

LANGID WINAPI GetUserDefaultUILanguage() { return winapi_internal::Settings()->ui_language; }
