// The call of the driver's track-ID module ("TIMakeTrackID"), shared by the host and the sample
// module.
#pragma once

#include <cstdint>

#include "core/platform.h"

namespace faxapi {

// The bytes of the area the module writes the track ID into.
inline constexpr DWORD kTrackIDAreaSize = 21;

// TIMakeTrackID (reserved, always 0; area; the area's size in bytes on entry, which the module
// may overwrite) writes a NUL-terminated 8-bit text into the area and answers 0, any other value
// when it made none. The host reads the area up to its first NUL, at most its size, and does not
// use the length written back.
using TIMakeTrackID_F = std::int32_t(WINAPI*)(ULONG_PTR reserved, char* area, DWORD* length);

}  // namespace faxapi
