// The sample job-code module of the installed sample driver (InstallSampleDriver), for tests
// that store values as the driver stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faxapi::testing {

// The bytes encoded by the installed job-code module as a stored value: kind 3 with the
// stored-value pair of the build. Throws when the module is missing or does not encode.
std::vector<std::uint8_t> EncodeAsStoredValue(const std::vector<std::uint8_t>& bytes);
// A settings text as the driver keeps it: its 4-byte little-endian length, then its zlib stream.
std::vector<std::uint8_t> CompressedBlob(const std::string& text);
// Removes the installed job-code module.
void RemoveJobCodeModule();

}  // namespace faxapi::testing
