#include "sample_capsdb.h"

#include <json/reader.h>
#include <json/writer.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "child_processes.h"
#include "sample_driver.h"
#include "test_machine.h"
#ifndef _WIN32
#include "machine.h"
#endif

namespace faxapi::testing {
namespace {

namespace fs = std::filesystem;

fs::path InstalledFile(const char* name) { return HostPath(kSampleDriverFolder) / name; }

}  // namespace

Json::Value ShippedCapsDBDescription() {
  std::ifstream stream(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxdb.json");
  Json::Value description;
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), stream, &description, &errors)) {
    throw std::runtime_error("tolvfxdb.json: " + errors);
  }
  return description;
}

void InstallCapsDBDescription(const Json::Value& description) {
  if (IsChildProcess()) return;  // the parent's, in place already
  std::ofstream(InstalledFile("tolvfxdb.json"), std::ios::trunc)
      << Json::writeString(Json::StreamWriterBuilder(), description);
}

void InstallCapsDBVariant(const std::string& variant_file) {
  fs::copy_file(fs::path(FAXAPI_CAPSDB_VARIANTS_DIR) / variant_file, InstalledFile("tolvfxdb.dll"),
                fs::copy_options::overwrite_existing);
}

void SetCapsDBDeviceValue(const WString& printer, const WString& item, const WString& value) {
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &handle, &defaults)) {
    throw std::runtime_error("cannot open the printer");
  }
  const WString name = WT("capsdb_scope::") + item;
  const DWORD error = SetPrinterDataExW(handle, WT("PrinterDriverData"), name.c_str(), REG_SZ,
                                        reinterpret_cast<BYTE*>(const_cast<WCHAR*>(value.c_str())),
                                        static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  ClosePrinter(handle);
  if (error != ERROR_SUCCESS) throw std::runtime_error("cannot set the printer data");
}

SampleCDB_Counts InstalledCapsDBCounts() {
  SampleCDB_Counts counts{};
  const WString path = WString(kSampleDriverFolder) + WT("tolvfxdb.dll");
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module)) {
    return counts;
  }
  auto get_counts = reinterpret_cast<SampleCDB_GetCounts_F>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "SampleCDB_GetCounts")));
  if (get_counts) get_counts(&counts);
  return counts;
}

#ifndef _WIN32
std::string CapsDBComplaints() {
  std::ifstream file(winapi_internal::MachineFolder() / "debug_output.log");
  std::string complaints;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("Sample capabilities module:", 0) == 0) complaints += line + "\n";
  }
  return complaints;
}

#endif

}  // namespace faxapi::testing
