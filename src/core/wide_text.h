// Free functions on wide text (UTF-16): conversions, case, numbers, lists and escapes.
// None keeps state and none throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace faxapi {

// The first unit of the user's decimal separator; "." when it cannot be read.
char16_t DecimalSeparator();

// Only the ASCII letters change.
std::u16string ToUpperAscii(std::u16string_view text);
std::u16string ToLowerAscii(std::u16string_view text);

// value / 10^decimals with exactly that many decimals and the user's decimal separator:
// (1234, 2) gives "12.34" or "12,34".
std::u16string FormatFixedPoint(std::int32_t value, std::uint32_t decimals);
// The leading number of the text (the user's decimal separator accepted) rounded half away from
// zero; 0 without a number; -2147483648 outside the 32-bit range.
std::int32_t ParseRoundedInt(std::u16string_view text);

// The pieces between the separators. An empty last piece (the text ends with the separator, or
// is empty) is kept unless drop_empty_last. An empty separator gives the whole text as one piece.
std::vector<std::u16string> SplitString(std::u16string_view text, std::u16string_view separator,
                                        bool drop_empty_last);
// The items joined with ";".
std::u16string JoinStrings(const std::vector<std::u16string>& items);

// Empty when the input is not valid UTF-8 (overlong forms and bad sequences fail the whole text).
std::u16string Utf8ToWide(std::string_view text);
// Empty when the input holds an unpaired surrogate.
std::string WideToUtf8(std::u16string_view text);
// To and from the system code page (CP_ACP); empty when the conversion fails.
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

// Escapes TAB " * / : < > ? \ | as "_" and two upper-case hexadecimal digits ("/" gives "_2F").
std::u16string EscapeFileName(std::u16string_view text);
std::u16string ToForwardSlashes(std::u16string_view text);
bool IsHexDigit(char16_t unit);
// Decodes C escape sequences: \n, \x41 (at most three hex digits), \101 (at most three octal).
std::u16string UnescapeC(std::u16string_view text);

// A zero-filled new[] copy of the NUL-terminated text for the receiver to delete[]; null for a
// null or empty text or when memory is short.
char16_t* NewWideArray(const char16_t* text);

// Escaped records: fields joined by ":" and closed by ";", with "\" written "\\", ":" written
// "\c" and ";" written "\r" inside a field.
std::u16string EscapeField(std::u16string_view field);
std::u16string UnescapeField(std::u16string_view field);
std::u16string JoinEscapedFields(const std::vector<std::u16string>& fields);
std::vector<std::u16string> ParseEscapedRecord(std::u16string_view text);
std::vector<std::vector<std::u16string>> ParseEscapedRecords(std::u16string_view text);

}  // namespace faxapi
