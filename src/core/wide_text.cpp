#include "core/wide_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/errors.h"
#include "core/platform.h"

namespace faxapi {
namespace {

constexpr bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit < 0xDC00; }
constexpr bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Decodes the whole text into out (sized to the worst case before); false for invalid UTF-8.
bool DecodeUtf8(std::string_view text, WString& out) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t written = 0;
  for (std::size_t i = 0; i < size;) {
    const unsigned char b = bytes[i];
    const std::size_t left = size - i - 1;
    if (b < 0x80) {
      out[written++] = b;
      i += 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
      if (left < 1 || (b & 0x1E) == 0 || !IsContinuation(bytes[i + 1])) return false;
      out[written++] = static_cast<WCHAR>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (left < 2) return false;
      const unsigned char c = bytes[i + 1], d = bytes[i + 2];
      if (((b & 0x0F) | (c & 0x20)) == 0 || !IsContinuation(c) || !IsContinuation(d)) return false;
      out[written++] = static_cast<WCHAR>((b << 12) | ((c & 0x3F) << 6) | (d & 0x3F));
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF7) {
      if (left < 3) return false;
      const unsigned char c = bytes[i + 1], d = bytes[i + 2], e = bytes[i + 3];
      if (((b & 0x07) | (c & 0x30)) == 0 || !IsContinuation(c) || !IsContinuation(d) ||
          !IsContinuation(e)) {
        return false;
      }
      out[written++] = static_cast<WCHAR>(
          0xD800 | ((((b & 0x07) << 8) | ((c & 0x3F) << 2) | ((d >> 4) & 0x03)) - 0x40));
      out[written++] = static_cast<WCHAR>(0xDC00 | ((d & 0x0F) << 6) | (e & 0x3F));
      i += 4;
    } else {
      return false;
    }
  }
  out.resize(written);
  return true;
}

bool IsBlank(WCHAR unit) { return unit == WT(' ') || (unit >= WT('\t') && unit <= WT('\r')); }

// The C runtime's wide-text-to-double conversion in the "C" locale: leading white space skipped,
// the longest valid prefix taken, 0.0 when no number starts the text.
double ParseDouble(WStringView text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::string narrow;
  for (std::size_t i = start; i < text.size() && text[i] != 0 && text[i] < 0x80; ++i) {
    narrow += static_cast<char>(text[i]);
  }
  const char* first = narrow.data();
  const char* const last = narrow.data() + narrow.size();
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  if (first == last || *first == '+' || *first == '-') return 0.0;
  double value = 0.0;
  std::from_chars_result result{};
  // "0x" starts a hexadecimal number only when a digit or the point follows (not a sign, "inf"
  // or "nan", which the conversion below would take); otherwise the number is the "0".
  const bool hex = last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X') &&
                   (IsHexDigit(first[2]) || first[2] == '.');
  if (hex) {
    result = std::from_chars(first + 2, last, value, std::chars_format::hex);
    if (result.ec == std::errc::invalid_argument) value = 0.0;  // just the "0"
  } else {
    result = std::from_chars(first, last, value);
  }
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the exponent, or the integer part, tells which.
    const std::string_view number(first, result.ptr - first);
    const std::size_t mark = number.find_first_of(hex ? "pP" : "eE");
    bool tiny = false;
    if (mark != std::string_view::npos) {
      tiny = mark + 1 < number.size() && number[mark + 1] == '-';
    } else {
      const std::size_t point = number.find('.');
      tiny = number.substr(0, point).find_first_not_of("0xX") == std::string_view::npos;
    }
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

WCHAR HexDigitValue(WCHAR unit) {
  if (unit >= WT('0') && unit <= WT('9')) return unit - WT('0');
  if (unit >= WT('a') && unit <= WT('f')) return unit - WT('a') + 10;
  return unit - WT('A') + 10;
}

// Appends the unit of the one to three digits of base (8 or 16) that follow position i, moving i
// to the last of them; appends nothing when no digit follows.
void AppendDigits(WStringView text, std::size_t& i, unsigned base, WString& out) {
  const auto is_digit = [base](WCHAR unit) {
    return base == 16 ? IsHexDigit(unit) : unit >= WT('0') && unit <= WT('7');
  };
  WCHAR value = 0;
  std::size_t digits = 0;
  while (digits < 3 && i + 1 < text.size() && is_digit(text[i + 1])) {
    value = static_cast<WCHAR>(value * base + HexDigitValue(text[++i]));
    ++digits;
  }
  if (digits > 0) out += value;
}

}  // namespace

WCHAR DecimalSeparator() {
  try {
    const int size = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 0);
    if (size <= 0) return WT('.');
    WString text(static_cast<std::size_t>(size), WT('\0'));
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.data(), size) <= 0)
      return WT('.');
    return text[0] != WT('\0') ? text[0] : WT('.');
  } catch (...) {
    return WT('.');
  }
}

WString ToUpperAscii(WStringView text) {
  WString out;
  try {
    out.reserve(text.size());
    for (WCHAR unit : text) out += unit >= WT('a') && unit <= WT('z') ? unit - 0x20 : unit;
  } catch (...) {
  }
  return out;
}

WString ToLowerAscii(WStringView text) {
  WString out;
  try {
    out.reserve(text.size());
    for (WCHAR unit : text) out += unit >= WT('A') && unit <= WT('Z') ? unit + 0x20 : unit;
  } catch (...) {
  }
  return out;
}

WString FormatFixedPoint(std::int32_t value, std::uint32_t decimals) {
  try {
    std::string narrow;
    if (decimals == 0) {
      narrow = std::to_string(value);
    } else {
      double number = value;
      for (std::uint32_t i = 0; i < decimals; ++i) number /= 10.0;
      narrow.resize(std::size_t{decimals} + 32);
      const auto result = std::to_chars(narrow.data(), narrow.data() + narrow.size(), number,
                                        std::chars_format::fixed, static_cast<int>(decimals));
      if (result.ec != std::errc()) return {};
      narrow.resize(result.ptr - narrow.data());
    }
    WString out(narrow.begin(), narrow.end());
    if (const std::size_t point = out.find(WT('.')); point != WString::npos) {
      out[point] = DecimalSeparator();
    }
    return out;
  } catch (...) {
    return {};
  }
}

std::int32_t ParseRoundedInt(WStringView text) {
  try {
    WString copy(text);
    if (const std::size_t separator = copy.find(DecimalSeparator()); separator != WString::npos) {
      copy[separator] = WT('.');
    }
    const double number = ParseDouble(copy);
    const double rounded = std::trunc(number > 0 ? number + 0.5 : number - 0.5);
    // Outside the range (NaN included) the conversion to int is undefined.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
      return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(rounded);
  } catch (...) {
    return 0;
  }
}

std::vector<WString> SplitString(WStringView text, WStringView separator, bool drop_empty_last) {
  std::vector<WString> pieces;
  try {
    std::size_t start = 0;
    if (!separator.empty()) {
      for (std::size_t found; (found = text.find(separator, start)) != text.npos;) {
        pieces.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
      }
    }
    if (start < text.size() || !drop_empty_last) pieces.emplace_back(text.substr(start));
  } catch (...) {
  }
  return pieces;
}

WString JoinStrings(const std::vector<WString>& items) {
  WString out;
  try {
    for (const WString& item : items) {
      if (&item != &items.front()) out += WT(';');
      out += item;
    }
  } catch (...) {
  }
  return out;
}

WString Utf8ToWide(std::string_view text) {
  try {
    WString out(text.size(), WT('\0'));
    if (!DecodeUtf8(text, out)) return {};
    return out;
  } catch (...) {
    return {};
  }
}

std::string WideToUtf8(WStringView text) {
  try {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const WCHAR u = text[i];
      if (u < 0x80) {
        // A run of ASCII units, appended at once.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] < 0x80) ++end;
        const std::size_t at = out.size();
        out.resize(at + (end - i));
        for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(text[k]);
        i = end - 1;
      } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
      } else if (!IsHighSurrogate(u) && !IsLowSurrogate(u)) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
      } else if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        const char32_t c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[++i] - 0xDC00);
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        return {};
      }
    }
    return out;
  } catch (...) {
    return {};
  }
}

WString AnsiToWide(std::string_view text) {
  try {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    WString out(static_cast<std::size_t>(size), WT('\0'));
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), size) != size) return {};
    return out;
  } catch (...) {
    return {};
  }
}

std::string WideToAnsi(WStringView text) {
  try {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), size, nullptr, nullptr) !=
        size) {
      return {};
    }
    return out;
  } catch (...) {
    return {};
  }
}

WString EscapeFileName(WStringView text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The units to escape, all of them ASCII.
  static constexpr auto kEscaped = [] {
    std::array<bool, 128> table{};
    for (const char c : std::string_view("\t\"*/:<>?\\|"))
      table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  const auto escaped = [](WCHAR unit) { return unit < kEscaped.size() && kEscaped[unit]; };
  WString out;
  try {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
      // The units up to the next one to escape, appended at once.
      const std::size_t start = i;
      while (i < text.size() && !escaped(text[i])) ++i;
      out.append(text.substr(start, i - start));
      if (i == text.size()) break;
      const WCHAR unit = text[i++];
      out += WT('_');
      out += static_cast<WCHAR>(kHex[unit >> 4]);
      out += static_cast<WCHAR>(kHex[unit & 0xF]);
    }
  } catch (...) {
    return {};
  }
  return out;
}

WString ToForwardSlashes(WStringView text) {
  try {
    WString out(text);
    for (WCHAR& unit : out) {
      if (unit == WT('\\')) unit = WT('/');
    }
    return out;
  } catch (...) {
    return {};
  }
}

bool IsHexDigit(WCHAR unit) {
  return (unit >= WT('0') && unit <= WT('9')) || (unit >= WT('A') && unit <= WT('F')) ||
         (unit >= WT('a') && unit <= WT('f'));
}

WString UnescapeC(WStringView text) {
  static constexpr WStringView kControlLetters = WT("abfnrtv");
  static constexpr WCHAR kControls[] = WT("\a\b\f\n\r\t\v");
  WString out;
  try {
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != WT('\\')) {
        out += text[i];
        continue;
      }
      if (++i == text.size()) break;  // a "\" at the end is dropped
      const WCHAR next = text[i];
      if (const std::size_t control = kControlLetters.find(next); control != kControlLetters.npos) {
        out += kControls[control];
      } else if (next == WT('x') || next == WT('X')) {
        AppendDigits(text, i, 16, out);  // without a digit the "\x" is dropped
      } else if (next >= WT('0') && next <= WT('7')) {
        AppendDigits(text, --i, 8, out);
      } else {
        out += next;  // \" \' \? \\ and any other character
      }
    }
  } catch (...) {
    return {};
  }
  return out;
}

WCHAR* NewWideArray(const WCHAR* text) {
  try {
    if (!text || !*text) return nullptr;
    std::size_t length = 0;
    while (text[length]) ++length;
    auto* array = new (std::nothrow) WCHAR[length + 1]();
    if (!array) ThrowBadAllocation("Bad Allocation : wchar_t[].");
    std::memcpy(array, text, length * sizeof(WCHAR));
    return array;
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Appends field to out with "\\", ":" and ";" escaped; throws when memory is short.
void AppendEscapedField(WString& out, WStringView field) {
  for (std::size_t i = 0; i < field.size();) {
    // The units up to the next one to escape, appended at once.
    const std::size_t start = i;
    while (i < field.size() && field[i] != WT('\\') && field[i] != WT(':') && field[i] != WT(';')) {
      ++i;
    }
    out.append(field.substr(start, i - start));
    if (i == field.size()) break;
    const WCHAR unit = field[i++];
    out += unit == WT('\\') ? WT("\\\\") : unit == WT(':') ? WT("\\c") : WT("\\r");
  }
}

}  // namespace

WString EscapeField(WStringView field) {
  WString out;
  try {
    out.reserve(field.size());
    AppendEscapedField(out, field);
  } catch (...) {
    return {};
  }
  return out;
}

WString UnescapeField(WStringView field) {
  WString out;
  try {
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
      if (field[i] != WT('\\')) {
        out += field[i];
      } else if (i + 1 < field.size()) {
        const WCHAR next = field[++i];
        if (next == WT('\\')) out += WT('\\');
        if (next == WT('c')) out += WT(':');
        if (next == WT('r')) out += WT(';');
      }
    }
  } catch (...) {
    return {};
  }
  return out;
}

WString JoinEscapedFields(const std::vector<WString>& fields) {
  try {
    std::size_t size = fields.size() + 1;
    for (const WString& field : fields) size += field.size();
    WString out;
    out.reserve(size);
    for (const WString& field : fields) {
      if (&field != &fields.front()) out += WT(':');
      AppendEscapedField(out, field);
    }
    out += WT(';');
    return out;
  } catch (...) {
    return {};
  }
}

std::vector<WString> ParseEscapedRecord(WStringView text) {
  std::vector<WString> fields;
  try {
    // The fields lie between the colons (an escaped colon is "\\c"), the last one up to the end.
    const WStringView record = text.substr(0, text.rfind(WT(';')));
    std::size_t start = 0;
    for (std::size_t found; (found = record.find(WT(':'), start)) != record.npos;
         start = found + 1) {
      fields.push_back(UnescapeField(record.substr(start, found - start)));
    }
    fields.push_back(UnescapeField(record.substr(start)));
  } catch (...) {
  }
  return fields;
}

std::vector<std::vector<WString>> ParseEscapedRecords(WStringView text) {
  std::vector<std::vector<WString>> records;
  try {
    for (const WString& piece : SplitString(text, WT(";"), true)) {
      records.push_back(ParseEscapedRecord(piece));
    }
  } catch (...) {
  }
  return records;
}

}  // namespace faxapi
