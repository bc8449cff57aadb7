// File access to the driver's metadata archive, the file that the ini key "Archive_FileName"
// names beside the configuration module.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "storage/storage_access.h"
#include "storage/storage_zip_access.h"

namespace faxapi {

class CfzAccess : public StorageAccessIF {
 public:
  // Null only when memory is short. Without a module handle the access has no archive and every
  // operation answers its failure value. The context is held, not used.
  static std::unique_ptr<CfzAccess> Create(HMODULE module, void* context);

  CfzAccess(HMODULE module, void* context) : module_(module), context_(context) {}
  ~CfzAccess() override = default;
  CfzAccess(const CfzAccess&) = delete;
  CfzAccess& operator=(const CfzAccess&) = delete;

  std::vector<WString> ListFiles(const WString& folder) override;
  // False for an empty name.
  bool ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) override;
  // False for an empty name or no bytes; the archive is never written.
  bool WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) override;
  // The entry's time; for an empty name the archive file's own time.
  DateTimeStamp GetFileTime(const WString& name) override;

  HMODULE module() const { return module_; }
  void* context() const { return context_; }
  // Null without a module handle.
  StorageZipAccess* source() const { return source_.get(); }

 private:
  HMODULE module_;
  void* context_;
  std::unique_ptr<StorageZipAccess> source_;
};

}  // namespace faxapi
