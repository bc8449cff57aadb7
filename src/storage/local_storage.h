// The document store: JSON documents addressed by a folder and a name, and the names it builds.
#pragma once

#include <string>
#include <string_view>

namespace faxapi {

// "/" becomes "\", and a "\" is appended unless the text is empty or already ends with one.
std::u16string NormalizeStorageFolder(std::u16string_view folder);
// The name with ".json" appended when it holds no "." at all.
std::u16string MakeDocumentFileName(std::u16string_view name);
// The folder unchanged, "/", then the document file name.
std::u16string MakeDocumentCacheKey(std::u16string_view folder, std::u16string_view name);
// The "JSON Syntax Error" message box: the path, an empty line and the parser's messages.
void ShowJsonSyntaxError(const std::u16string& path, const std::u16string& messages);

class LocalStorage {
 public:
  // The layer over the driver's read-only zip archive (local_storage_read_only.h).
  class ReadOnly;

  virtual ~LocalStorage() = default;
};

}  // namespace faxapi
