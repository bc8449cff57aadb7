// The folder tree of the system's own files under the common application-data folder.
#pragma once

#include <string>
#include <string_view>

#include "core/platform.h"

namespace faxapi {

// The common application-data folder and "\TOLVA_DRV\", then, each escaped and closed by "\":
// first (the driver name); when first is given, second (the printer's directory name, or
// "_common"); when second is given too and common is false, the user's name.
WString MakeStorageFolderPath(WStringView first, WStringView second, bool common);

}  // namespace faxapi
