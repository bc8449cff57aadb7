#include "sample_jobcode.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "jobcode/jobcode_module.h"
#include "machine.h"
#include "sample_driver.h"

namespace faxapi::testing {
namespace {

const std::u16string kModule = std::u16string(kSampleDriverFolder) + u"tolvfxjc.dll";
const std::u16string kIni = std::u16string(kSampleDriverFolder) + u"tolvfxcl.ini";

// An ASCII value of "common_scope" of the installed ini file, at most max bytes.
std::string IniValue(const char16_t* key, std::size_t max) {
  WCHAR value[32] = {};
  const DWORD read =
      GetPrivateProfileStringW(u"common_scope", key, nullptr, value, 32, kIni.c_str());
  if (read == 0 || read > max) throw std::runtime_error("no stored-value pair in the ini file");
  return std::string(value, value + read);
}

}  // namespace

std::vector<std::uint8_t> EncodeAsStoredValue(const std::vector<std::uint8_t>& bytes) {
  unsigned char block[kPairBlockLength] = {};
  const std::string first = IniValue(u"JobCode_StoredValueParam1", kPairFirstMax);
  const std::string second = IniValue(u"JobCode_StoredValueParam2", kPairSecondMax);
  std::memcpy(block + kPairFirstOffset, first.data(), first.size());
  std::memcpy(block + kPairSecondOffset, second.data(), second.size());

  HMODULE module = LoadLibraryExW(kModule.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) throw std::runtime_error("the job-code module does not load");
  auto get_interface = reinterpret_cast<JCGetInterface_F>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "JCGetInterface")));
  auto dispose_interface = reinterpret_cast<JCDisposeInterface_F>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "JCDisposeInterface")));
  JCInterface* record = nullptr;
  JCHandle handle = nullptr;
  std::vector<std::uint8_t> encoded;
  DWORD count = 0;
  const bool ok =
      get_interface && dispose_interface && get_interface(644, &record) == 0 && record &&
      record->JCCreateTranslator(jc_kind::kEncode, &handle) == 0 &&
      record->JCSetTranslationInfo(handle, jc_info::kPair, block, kPairBlockLength) == 0 &&
      record->JCTranslateData(handle, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, 0,
                              &count) == 0 &&
      (encoded.resize(count),
       record->JCTranslateData(handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                               encoded.data(), count, &count) == 0);
  if (handle) record->JCDisposeTranslator(handle);
  if (record) dispose_interface(record);
  FreeLibrary(module);
  if (!ok) throw std::runtime_error("the job-code module does not encode");
  encoded.resize(count);
  return encoded;
}

void RemoveJobCodeModule() { std::filesystem::remove(*winapi_internal::MapPath(kModule)); }

}  // namespace faxapi::testing
