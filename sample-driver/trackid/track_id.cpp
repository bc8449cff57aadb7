// The sample track-ID module: a track ID is the UTC time of the request to the second and 35
// random bits, "YYMMDDhhmmss-" and seven Crockford base-32 digits, 20 characters.
//
// For tests, variants built from this source answer otherwise: SAMPLE_TI_REFUSE refuses every
// request, SAMPLE_TI_EMPTY answers success without writing, SAMPLE_TI_OVERLONG fills the whole
// area with the byte 0xE9 ("\u00E9" in code page 1252, not UTF-8) without a terminator and writes
// back a length far beyond it, SAMPLE_TI_WITHOUT_ENTRY lacks the entry point.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <type_traits>

#include "core/platform.h"
#include "jobcode/track_id_module.h"
#include "module_export.h"

namespace {

using faxapi::TIMakeTrackID_F;

[[maybe_unused]] constexpr std::int32_t kMade = 0;
[[maybe_unused]] constexpr std::int32_t kBadArguments = 1;
[[maybe_unused]] constexpr std::int32_t kAreaTooSmall = 2;
[[maybe_unused]] constexpr std::int32_t kUnavailable = 3;

constexpr char kDigits[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";  // Crockford: no I, L, O, U
constexpr std::size_t kRandomDigits = 7;
constexpr std::size_t kTrackIDLength = 12 + 1 + kRandomDigits;

// The track ID with its terminator (the variants answer without one).
[[maybe_unused]] void WriteTrackID(char (&text)[kTrackIDLength + 1]) {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day date(today);
  const hh_mm_ss time(now - today);
  std::snprintf(text, sizeof text, "%02d%02u%02u%02d%02d%02d-", static_cast<int>(date.year()) % 100,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::random_device random;
  std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  for (std::size_t i = 0; i < kRandomDigits; ++i, bits >>= 5) {
    text[kTrackIDLength - 1 - i] = kDigits[bits & 31];
  }
  text[kTrackIDLength] = '\0';
}

}  // namespace

#ifndef SAMPLE_TI_WITHOUT_ENTRY
// reserved must be 0; length holds the area's size and receives the length of the track ID.
SAMPLE_EXPORT std::int32_t WINAPI
TIMakeTrackID(ULONG_PTR reserved, char* area, DWORD* length) {
  static_assert(std::is_same_v<decltype(&TIMakeTrackID), TIMakeTrackID_F>);
  if (reserved != 0 || !area || !length) return kBadArguments;
#if defined(SAMPLE_TI_REFUSE)
  return kUnavailable;
#elif defined(SAMPLE_TI_EMPTY)
  return kMade;
#elif defined(SAMPLE_TI_OVERLONG)
  std::memset(area, 0xE9, *length);
  *length = 0x10000;
  return kMade;
#else
  char text[kTrackIDLength + 1];
  if (*length < sizeof text) return kAreaTooSmall;
  WriteTrackID(text);
  std::memcpy(area, text, sizeof text);
  *length = kTrackIDLength;
  return kMade;
#endif
}
#else
// A module of the driver, but without the track-ID entry point.
SAMPLE_EXPORT std::int32_t WINAPI TIVersion() { return 1; }
#endif
