// The sample track-ID module of the installed sample driver (InstallSampleDriver), for tests
// that need a variant of it or no module at all.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi::testing {

// The installed module's Windows path.
WString InstalledTrackIDModule();
// Replaces the installed module by a variant: "tolvfxti_refuse.dll" (refuses every request),
// "tolvfxti_empty.dll" (answers success without a text), "tolvfxti_overlong.dll" (fills the whole
// area with the byte 0xE9 and writes back a length far beyond it), "tolvfxti_no_entry.dll" (no
// TIMakeTrackID), or "tolvfxti.dll", the shipped module.
void InstallTrackIDVariant(const std::string& variant_file);
// Removes the installed module.
void RemoveTrackIDModule();
// Whether the installed module is loaded in this process.
bool TrackIDModuleLoaded();

}  // namespace faxapi::testing
