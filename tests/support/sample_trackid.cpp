#include "sample_trackid.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "sample_driver.h"
#include "test_machine.h"

namespace faxapi::testing {
namespace {

namespace fs = std::filesystem;

fs::path InstalledFile() { return HostPath(InstalledTrackIDModule()); }

}  // namespace

WString InstalledTrackIDModule() { return WString(kSampleDriverFolder) + WT("tolvfxti.dll"); }

void InstallTrackIDVariant(const std::string& variant_file) {
  const fs::path from = variant_file == "tolvfxti.dll"
                            ? fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / variant_file
                            : fs::path(FAXAPI_TRACKID_VARIANTS_DIR) / variant_file;
  fs::copy_file(from, InstalledFile(), fs::copy_options::overwrite_existing);
}

void RemoveTrackIDModule() { fs::remove(InstalledFile()); }

bool TrackIDModuleLoaded() {
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            InstalledTrackIDModule().c_str(), &module) != FALSE;
}

}  // namespace faxapi::testing
