// The compressed blob: a 4-byte little-endian uncompressed length, then one zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace faxapi {

// Writes the blob of length bytes at data into out; false for no data, no out vector or a
// failed compression (out then holds the prefix and what was produced).
bool CompressData(const void* data, std::size_t length, std::vector<std::uint8_t>* out);
// CompressData over the whole of in.
bool CompressBuffer(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out);
// Inflates a blob into out, sized to the stated length (bytes the stream leaves stay zero); true
// only when the stream ended within that length. A stated length beyond any that the stream's
// size could give is refused without allocating it.
bool DecompressData(const void* data, std::size_t length, std::vector<std::uint8_t>* out);

}  // namespace faxapi
