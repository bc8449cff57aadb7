/*
 * Builds the file names, folder texts and cache keys of the document store, and shows parse errors
 * in a message box.
 */
#include "storage/local_storage.h"

#include "core/locked_file.h"
#include "core/platform.h"

namespace faxapi {

WString NormalizeStorageFolder(WStringView folder) {
  return EnsureTrailingChar(SetPathSeparators(folder, WT('\\')), WT('\\'));
}

WString MakeDocumentFileName(WStringView name) {
  WString file_name(name);
  // A dot anywhere counts: "a.b" stays "a.b".
  if (file_name.find(WT('.')) == WString::npos) file_name += WT(".json");
  return file_name;
}

WString MakeDocumentCacheKey(WStringView folder, WStringView name) {
  // The folder's spelling is kept, so "a/" and "a\" make different keys.
  return WString(folder) + WT("/") + MakeDocumentFileName(name);
}

void ShowJsonSyntaxError(const WString& path, const WString& messages) {
  const WString text = path + WT("\n\n") + messages;
  MessageBoxW(nullptr, text.c_str(), WT("JSON Syntax Error"), MB_TOPMOST | MB_ICONWARNING);
}

}  // namespace faxapi
