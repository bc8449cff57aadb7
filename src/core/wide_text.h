// Free functions on wide text (UTF-16): conversions, case, numbers, lists and escapes.
// None keeps state and none throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace faxapi {

// The first unit of the user's decimal separator; "." when it cannot be read.
WCHAR DecimalSeparator();

// Only the ASCII letters change.
WString ToUpperAscii(WStringView text);
WString ToLowerAscii(WStringView text);

// value / 10^decimals with exactly that many decimals and the user's decimal separator:
// (1234, 2) gives "12.34" or "12,34".
WString FormatFixedPoint(std::int32_t value, std::uint32_t decimals);
// The leading number of the text (the user's decimal separator accepted) rounded half away from
// zero; 0 without a number; -2147483648 outside the 32-bit range.
std::int32_t ParseRoundedInt(WStringView text);

// The pieces between the separators. An empty last piece (the text ends with the separator, or
// is empty) is kept unless drop_empty_last. An empty separator gives the whole text as one piece.
std::vector<WString> SplitString(WStringView text, WStringView separator, bool drop_empty_last);
// The items joined with ";".
WString JoinStrings(const std::vector<WString>& items);

// Empty when the input is not valid UTF-8 (overlong forms and bad sequences fail the whole text).
WString Utf8ToWide(std::string_view text);
// Empty when the input holds an unpaired surrogate.
std::string WideToUtf8(WStringView text);
// To and from the system code page (CP_ACP); empty when the conversion fails.
WString AnsiToWide(std::string_view text);
std::string WideToAnsi(WStringView text);

// Escapes TAB " * / : < > ? \ | as "_" and two upper-case hexadecimal digits ("/" gives "_2F").
WString EscapeFileName(WStringView text);
WString ToForwardSlashes(WStringView text);
bool IsHexDigit(WCHAR unit);
// Decodes C escape sequences: \n, \x41 (at most three hex digits), \101 (at most three octal).
WString UnescapeC(WStringView text);

// A zero-filled new[] copy of the NUL-terminated text for the receiver to delete[]; null for a
// null or empty text or when memory is short.
WCHAR* NewWideArray(const WCHAR* text);

// Escaped records: fields joined by ":" and closed by ";", with "\" written "\\", ":" written
// "\c" and ";" written "\r" inside a field.
WString EscapeField(WStringView field);
WString UnescapeField(WStringView field);
WString JoinEscapedFields(const std::vector<WString>& fields);
std::vector<WString> ParseEscapedRecord(WStringView text);
std::vector<std::vector<WString>> ParseEscapedRecords(WStringView text);

}  // namespace faxapi
