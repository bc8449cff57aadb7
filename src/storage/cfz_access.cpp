#include "storage/cfz_access.h"

#include "core/errors.h"
#include "core/module_ini.h"

namespace faxapi {

std::unique_ptr<CfzAccess> CfzAccess::Create(HMODULE module, void* context) {
  try {
    std::unique_ptr<CfzAccess> access(
        NewOrThrow<CfzAccess>("Bad Allocation : CfzAccess.", module, context));
    if (!module) return access;
    access->source_.reset(NewOrThrow<StorageZipAccess>("Bad Allocation : StorageZipAccess."));
    const WString path = ResolveIniPath(module, WT("Archive_FileName"), WT("common_scope"));
    if (!path.empty()) access->source_->SetArchivePath(path);
    return access;
  } catch (...) {
    return nullptr;
  }
}

std::vector<WString> CfzAccess::ListFiles(const WString& folder) {
  return source_ ? source_->ListFiles(folder) : std::vector<WString>{};
}

bool CfzAccess::ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) {
  if (name.empty() || !source_) {
    bytes.clear();
    return false;
  }
  return source_->ReadFile(name, bytes);
}

bool CfzAccess::WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) {
  if (name.empty() || bytes.empty() || !source_) return false;
  return source_->WriteFile(name, bytes);
}

DateTimeStamp CfzAccess::GetFileTime(const WString& name) {
  return source_ ? source_->GetFileTime(name) : DateTimeStamp{};
}

}  // namespace faxapi
