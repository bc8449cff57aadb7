// Plug-in modules copied out of the driver's plug-in repository archive into the folder "dlz"
// of the driver's common folder, so that they can be loaded. A copy is made again when it is
// missing, its time differs from the repository's, or its size or CRC-32 differs from the
// entry's.
#pragma once

#include <memory>
#include <string>

#include "core/platform.h"

namespace faxapi {

class LocalStorage;
class PrinterHandle;
struct ModuleLock;

class ModuleFileCache {
 public:
  static constexpr WCHAR kArchiveKind[] = WT("dlz");

  // The repository is the ini file's "Plugin_Repository_Filename" beside the module.
  ModuleFileCache(ModuleLock* lock, HMODULE configuration_module, PrinterHandle* printer);
  ~ModuleFileCache();
  ModuleFileCache(const ModuleFileCache&) = delete;
  ModuleFileCache& operator=(const ModuleFileCache&) = delete;

  // Makes the extraction folder text and the store over the repository, once. Nothing without
  // a lock or a printer; an allocation failure of the store reaches the caller.
  void Prepare();
  // The local path of the entry (under local_name when it is given), extracted when the local
  // copy is missing, stale or not the entry's content; empty when the repository holds no such
  // entry, when the copy cannot be produced, and for names that would leave the extraction
  // folder.
  WString GetLocalPath(const WString& folder, const WString& entry_name, const WString& local_name);

  const WString& extraction_folder() const { return extraction_folder_; }

 private:
  ModuleLock* lock_;
  HMODULE configuration_module_;
  PrinterHandle* printer_;
  WString repository_path_;
  WString archive_kind_ = kArchiveKind;
  WString extraction_folder_;
  std::shared_ptr<LocalStorage> store_;
};

}  // namespace faxapi
