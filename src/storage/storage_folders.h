// The folder tree of the system's own files under the common application-data folder.
#pragma once

#include <string>
#include <string_view>

namespace faxapi {

// The common application-data folder and "\TOLVA_DRV\", then, each escaped and closed by "\":
// first (the driver name); when first is given, second (the printer's directory name, or
// "_common"); when second is given too and common is false, the user's name.
std::u16string MakeStorageFolderPath(std::u16string_view first, std::u16string_view second,
                                     bool common);

}  // namespace faxapi
