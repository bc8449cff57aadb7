// Inflation of length-prefixed blobs: a blob that inflates gives exactly its stated length, and
// what it gave compresses into a blob that inflates to the same bytes.
#include <cstdio>

#include "core/compression.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> inflated{1, 2, 3};
  if (!faxapi::DecompressData(data, size, &inflated)) return 0;
  const std::uint32_t stated =
      data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  FUZZ_ASSERT(inflated.size() == stated);
  if (inflated.empty()) return 0;
  std::vector<std::uint8_t> blob;
  FUZZ_ASSERT(faxapi::CompressBuffer(inflated, &blob));
  std::vector<std::uint8_t> again;
  FUZZ_ASSERT(faxapi::DecompressData(blob.data(), blob.size(), &again));
  FUZZ_ASSERT(again == inflated);
  return 0;
}
