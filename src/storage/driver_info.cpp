#include "storage/driver_info.h"

#include <new>

#include "core/errors.h"
#include "core/locked_file.h"
#include "storage/json_helper.h"

namespace faxapi {
namespace {
constexpr WCHAR kDriverInfoFile[] = WT(".\\DriverInfo.json");
}  // namespace

std::vector<WString> LocalFolderAccess::ListFiles(const WString& folder) {
  return LockedListFiles(folder);
}

bool LocalFolderAccess::ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) {
  return LockedReadFile(name, bytes);
}

bool LocalFolderAccess::WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) {
  return LockedWriteFile(name, bytes);
}

DateTimeStamp LocalFolderAccess::GetFileTime(const WString& name) {
  return LockedGetFileStamp(name);
}

DriverInfo* DriverInfo::Create(ModuleLock* module_lock, HMODULE config_module,
                               PrinterHandle* printer) {
  try {
    std::unique_ptr<DriverInfo> info(new (std::nothrow)
                                         DriverInfo(module_lock, config_module, printer));
    if (!info) ThrowBadAllocation("Bad Allocation : DriverInfo");
    if (printer) return info.release();
    info->folder_access_ = std::make_shared<LocalFolderAccess>();
    info->driver_file_ = JsonHelper::CreateFromFile(info->folder_access_.get(), kDriverInfoFile);
    if (!info->driver_file_) return nullptr;
    return info.release();
  } catch (...) {
    return nullptr;
  }
}

DriverInfo::~DriverInfo() = default;

WString DriverInfo::GetDriverName() {
  try {
    if (printer_) return printer_->GetDriverName();
    if (driver_file_) return JsonGetValue(driver_file_->document, WT(".drivername"));
  } catch (...) {
  }
  return {};
}

}  // namespace faxapi
