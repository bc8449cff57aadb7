#include "core/dll_file.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/errors.h"

namespace faxapi {

DllFile* DllFile::Create(const WCHAR* path) {
  if (!path) return nullptr;
  DllFile* file = nullptr;
  try {
    file = new (std::nothrow) DllFile;
    if (!file) ThrowBadAllocation("Bad Allocation : DllFile.");
    const std::size_t length = std::char_traits<WCHAR>::length(path);
    file->path_ = new (std::nothrow) WCHAR[length + 1]();
    if (!file->path_) ThrowBadAllocation("Bad Allocation : DllFile.");
    std::copy_n(path, length, file->path_);
    return file;
  } catch (...) {
    delete file;
    return nullptr;
  }
}

DllFile::~DllFile() {
  delete[] path_;
  if (module_) FreeLibrary(module_);
}

bool DllFile::Load() {
  if (module_) return true;
  module_ = LoadLibraryExW(path_, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module_ != nullptr;
}

}  // namespace faxapi
