// Plug-in modules copied out of the driver's plug-in repository archive into the folder "dlz"
// of the driver's common folder, so that they can be loaded. A copy is made again only when it
// is missing or its time differs from the repository's.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace faxapi {

class LocalStorage;
class PrinterHandle;
struct ModuleLock;

class ModuleFileCache {
 public:
  static constexpr char16_t kArchiveKind[] = u"dlz";

  // The repository is the ini file's "Plugin_Repository_Filename" beside the module.
  ModuleFileCache(ModuleLock* lock, HMODULE configuration_module, PrinterHandle* printer);
  ~ModuleFileCache();
  ModuleFileCache(const ModuleFileCache&) = delete;
  ModuleFileCache& operator=(const ModuleFileCache&) = delete;

  // Makes the extraction folder text and the store over the repository, once. Nothing without
  // a lock or a printer; an allocation failure of the store reaches the caller.
  void Prepare();
  // The local path of the entry (under local_name when it is given), extracted when the local
  // copy is missing or stale; empty when it cannot be produced, and for names that would leave
  // the extraction folder.
  std::u16string GetLocalPath(const std::u16string& folder, const std::u16string& entry_name,
                              const std::u16string& local_name);

  const std::u16string& extraction_folder() const { return extraction_folder_; }

 private:
  ModuleLock* lock_;
  HMODULE configuration_module_;
  PrinterHandle* printer_;
  std::u16string repository_path_;
  std::u16string archive_kind_ = kArchiveKind;
  std::u16string extraction_folder_;
  std::shared_ptr<LocalStorage> store_;
};

}  // namespace faxapi
