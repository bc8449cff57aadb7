// Reads a fuzzer's input as a stream of small values: bytes, integers and UTF-16 texts. Past the
// end every read answers zero or empty, so a target never reads outside the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  std::uint8_t Byte() { return Empty() ? 0 : bytes_[position_++]; }
  std::uint32_t UInt32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
    return value;
  }
  // Up to max_bytes raw bytes.
  std::vector<std::uint8_t> Bytes(std::size_t max_bytes) {
    const std::size_t count = std::min(max_bytes, Remaining());
    std::vector<std::uint8_t> bytes(bytes_.begin() + position_, bytes_.begin() + position_ + count);
    position_ += count;
    return bytes;
  }
  // A text of up to max_units little-endian UTF-16 units, ended early by a unit 0xFFFF so that
  // several texts can follow one another.
  WString Text(std::size_t max_units) {
    WString text;
    while (text.size() < max_units && Remaining() >= 2) {
      const auto unit = static_cast<WCHAR>(Byte() | (Byte() << 8));
      if (unit == 0xFFFF) break;
      text.push_back(unit);
    }
    return text;
  }
  // A narrow text of up to max_bytes bytes, ended early by a NUL.
  std::string Narrow(std::size_t max_bytes) {
    std::string text;
    while (text.size() < max_bytes && !Empty()) {
      const char byte = static_cast<char>(Byte());
      if (byte == '\0') break;
      text.push_back(byte);
    }
    return text;
  }
  std::vector<std::uint8_t> Rest() { return Bytes(Remaining()); }

  bool Empty() const { return position_ >= bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A property that must hold for every input: a broken one ends the run as a finding.
#define FUZZ_ASSERT(condition)                                                            \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (false)

}  // namespace faxapi::fuzz
