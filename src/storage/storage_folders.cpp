#include "storage/storage_folders.h"

#include <algorithm>

#include "core/system_environment.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

// A name as one folder of the tree: the file-name escapes, and a name of full stops only
// ("." or "..") written as "_2E" each, so that it cannot climb out of its folder.
std::u16string EscapeFolderName(std::u16string_view name) {
  if (!name.empty() &&
      std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u'.'; })) {
    std::u16string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) escaped += u"_2E";
    return escaped;
  }
  return EscapeFileName(name);
}

}  // namespace

std::u16string MakeStorageFolderPath(std::u16string_view first, std::u16string_view second,
                                     bool common) {
  const SystemEnvironment environment;
  std::u16string path = environment.GetCommonAppDataFolder() + u"\\TOLVA_DRV\\";
  if (first.empty()) return path;
  path += EscapeFolderName(first) + u"\\";
  if (second.empty()) return path;
  path += EscapeFolderName(second) + u"\\";
  if (!common) path += EscapeFolderName(environment.GetUserName(false)) + u"\\";
  return path;
}

}  // namespace faxapi
