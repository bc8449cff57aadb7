#include "core/compression.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace faxapi {
namespace {

constexpr std::size_t kPrefix = 4;

// Deflate gives at most 258 bytes for every two bits of its input, with the first literal
// and a margin for short streams on top.
constexpr std::uint64_t kLargestRatio = 1032;
constexpr std::uint64_t kShortStreamMargin = 1024;

}  // namespace

bool CompressData(const void* data, std::size_t length, std::vector<std::uint8_t>* out) {
  if (!out || length == 0 || !data) return false;
  if (length > std::numeric_limits<std::uint32_t>::max()) return false;  // the prefix holds 32 bits
  try {
    // compressBound of the zlib in use: at least n + n/4096 + n/16384 + 11, the bound of older
    // versions, and large enough for every input of the one in use.
    uLongf space = compressBound(static_cast<uLong>(length));
    out->clear();
    out->resize(space + kPrefix);
    const auto n = static_cast<std::uint32_t>(length);
    for (std::size_t i = 0; i < kPrefix; ++i) (*out)[i] = static_cast<std::uint8_t>(n >> (8 * i));
    const int result = compress2(out->data() + kPrefix, &space, static_cast<const Bytef*>(data),
                                 static_cast<uLong>(length), Z_DEFAULT_COMPRESSION);
    out->resize(space + kPrefix);
    return result == Z_OK;
  } catch (...) {
    return false;
  }
}

bool CompressBuffer(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out) {
  return CompressData(in.data(), in.size(), out);
}

bool DecompressData(const void* data, std::size_t length, std::vector<std::uint8_t>* out) {
  if (!out || !data || length <= kPrefix) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::uint32_t stated =
      bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  const std::size_t input = length - kPrefix;
  if (input > std::numeric_limits<uInt>::max()) return false;
  if (stated > input * kLargestRatio + kShortStreamMargin) return false;
  try {
    out->clear();
    out->resize(stated);
  } catch (...) {
    return false;
  }
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  Bytef nothing = 0;  // zlib wants an output pointer even for no output
  stream.next_in = const_cast<Bytef*>(bytes + kPrefix);
  stream.avail_in = static_cast<uInt>(input);
  stream.next_out = stated ? out->data() : &nothing;
  stream.avail_out = stated;
  const int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

}  // namespace faxapi
