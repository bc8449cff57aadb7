#include "storage/storage_folders.h"

#include <algorithm>

#include "core/system_environment.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

// A name as one folder of the tree: the file-name escapes, and a name of full stops only
// ("." or "..") written as "_2E" each, so that it cannot climb out of its folder.
WString EscapeFolderName(WStringView name) {
  if (!name.empty() &&
      std::all_of(name.begin(), name.end(), [](WCHAR c) { return c == WT('.'); })) {
    WString escaped;
    for (std::size_t i = 0; i < name.size(); ++i) escaped += WT("_2E");
    return escaped;
  }
  return EscapeFileName(name);
}

}  // namespace

WString MakeStorageFolderPath(WStringView first, WStringView second, bool common) {
  const SystemEnvironment environment;
  WString path = environment.GetCommonAppDataFolder() + WT("\\TOLVA_DRV\\");
  if (first.empty()) return path;
  path += EscapeFolderName(first) + WT("\\");
  if (second.empty()) return path;
  path += EscapeFolderName(second) + WT("\\");
  if (!common) path += EscapeFolderName(environment.GetUserName(false)) + WT("\\");
  return path;
}

}  // namespace faxapi
