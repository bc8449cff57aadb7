#include "storage/local_storage.h"

#include <windows.h>

#include "core/locked_file.h"

namespace faxapi {

std::u16string NormalizeStorageFolder(std::u16string_view folder) {
  return EnsureTrailingChar(SetPathSeparators(folder, u'\\'), u'\\');
}

std::u16string MakeDocumentFileName(std::u16string_view name) {
  std::u16string file_name(name);
  if (file_name.find(u'.') == std::u16string::npos) file_name += u".json";
  return file_name;
}

std::u16string MakeDocumentCacheKey(std::u16string_view folder, std::u16string_view name) {
  return std::u16string(folder) + u"/" + MakeDocumentFileName(name);
}

void ShowJsonSyntaxError(const std::u16string& path, const std::u16string& messages) {
  const std::u16string text = path + u"\n\n" + messages;
  MessageBoxW(nullptr, text.c_str(), u"JSON Syntax Error", MB_TOPMOST | MB_ICONWARNING);
}

}  // namespace faxapi
