// A sibling module of the driver, loaded by its path.
#pragma once

#include "core/platform.h"

namespace faxapi {

// Holds a module path and, once loaded, the module; the destructor frees the module. Owners
// look up entry points in module() themselves.
class DllFile {
 public:
  // Null for a null path or when memory is short; nothing is loaded yet.
  static DllFile* Create(const WCHAR* path);
  virtual ~DllFile();
  DllFile(const DllFile&) = delete;
  DllFile& operator=(const DllFile&) = delete;

  // Loads the module with the altered search path, so that its own dependencies are found in its
  // folder. A loaded module is kept (and answers true): it holds one module reference only.
  bool Load();

  HMODULE module() const { return module_; }
  const WCHAR* path() const { return path_; }

 private:
  DllFile() = default;

  WCHAR* path_ = nullptr;
  HMODULE module_ = nullptr;
};

}  // namespace faxapi
