#include "sample_jobcode.h"

#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "jobcode/jobcode_module.h"
#include "jobcode/translator_pairs.h"
#include "sample_driver.h"
#include "test_machine.h"

namespace faxapi::testing {
namespace {

const WString kModule = WString(kSampleDriverFolder) + WT("tolvfxjc.dll");

}  // namespace

std::vector<std::uint8_t> CompressedBlob(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::vector<std::uint8_t> blob(4 + size);
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(length >> (8 * i));
  if (compress(blob.data() + 4, &size, reinterpret_cast<const Bytef*>(text.data()), text.size()) !=
      Z_OK) {
    throw std::runtime_error("compress");
  }
  blob.resize(4 + size);
  return blob;
}

std::vector<std::uint8_t> EncodeAsStoredValue(const std::vector<std::uint8_t>& bytes) {
  unsigned char block[kPairBlockLength] = {};
  const TranslatorPair pair = TranslatorPair::StoredValue();
  std::memcpy(block + kPairFirstOffset, pair.first(), std::strlen(pair.first()));
  std::memcpy(block + kPairSecondOffset, pair.second(), std::strlen(pair.second()));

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

void RemoveJobCodeModule() { std::filesystem::remove(HostPath(kModule)); }

}  // namespace faxapi::testing
