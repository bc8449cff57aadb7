#include "storage/serial_buffer.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "core/errors.h"

namespace faxapi {
namespace {

// Units are copied as they lie in memory and texts are read in place.
static_assert(std::endian::native == std::endian::little);

// Table k gives the code of a byte followed by k zero bytes, so that eight bytes are taken in one
// step; table 0 is the byte-wise table of the code.
using ChecksumTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr ChecksumTables MakeChecksumTables() {
  ChecksumTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000u) ? (value << 1) ^ 0x1021u : value << 1;
    }
    tables[0][i] = value;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = tables[k - 1][i];
      tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
    }
  }
  return tables;
}

// Built at compile time, so every thread sees the whole table.
constexpr ChecksumTables kChecksumTables = MakeChecksumTables();

std::uint32_t BigEndianWord(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::uint8_t* NewBlock(std::size_t capacity) {
  auto* block = new (std::nothrow) std::uint8_t[capacity];
  if (!block) ThrowBadAllocation("Bad allocation");
  return block;
}

// Length of a NUL-terminated text, stopping once it passes limit.
std::size_t BoundedLength(const WCHAR* text, std::size_t limit) {
  std::size_t length = 0;
  while (text[length] != WT('\0') && length <= limit) ++length;
  return length;
}

}  // namespace

std::uint32_t SerialChecksum(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return 0;
  const auto& t = kChecksumTables;
  std::uint32_t checksum = 0xFFFF;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const std::uint32_t high = checksum ^ BigEndianWord(bytes + i);
    const std::uint32_t low = BigEndianWord(bytes + i + 4);
    checksum = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^
               t[4][high & 0xFF] ^ t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^
               t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
  }
  for (; i < length; ++i) {
    checksum = (checksum << 8) ^ t[0][(checksum >> 24) ^ bytes[i]];
  }
  return checksum;
}

bool VerifySerialChecksum(const std::uint8_t* bytes, std::size_t length, std::uint32_t stored) {
  if (!bytes || length == 0 || stored == 0) return false;
  return SerialChecksum(bytes, length) == stored;
}

SerialBuffer::~SerialBuffer() { Free(); }

void SerialBuffer::Free() {
  delete[] data_;
  data_ = nullptr;
  read_cursor_ = write_end_ = capacity_ = 0;
  finished_ = failed_ = false;
}

bool SerialBuffer::Init(std::size_t capacity) {
  Free();
  if (capacity > kMaxCapacity) return false;
  try {
    data_ = NewBlock(capacity);
  } catch (...) {
    return false;
  }
  capacity_ = capacity;
  return true;
}

bool SerialBuffer::Load(const std::uint8_t* bytes, std::size_t size) {
  Free();
  if (!bytes || size < kTrailerSize || size - kTrailerSize > kMaxCapacity) return false;
  const std::size_t payload = size - kTrailerSize;
  const std::uint8_t* trailer = bytes + payload;
  const std::uint32_t stored =
      static_cast<std::uint32_t>(trailer[0]) | static_cast<std::uint32_t>(trailer[1]) << 8 |
      static_cast<std::uint32_t>(trailer[2]) << 16 | static_cast<std::uint32_t>(trailer[3]) << 24;
  if (!VerifySerialChecksum(bytes, payload, stored)) return false;
  try {
    data_ = NewBlock(payload);
  } catch (...) {
    return false;
  }
  std::memcpy(data_, bytes, payload);
  capacity_ = write_end_ = payload;
  return true;
}

void SerialBuffer::DropTrailer() {
  if (!finished_) return;
  write_end_ -= kTrailerSize;
  finished_ = false;
}

bool SerialBuffer::Reserve(std::size_t count) {
  if (count <= capacity_ - write_end_) return true;
  if (count > kMaxCapacity - write_end_) return false;
  const std::size_t needed = write_end_ + count;
  std::size_t capacity = capacity_ == 0 ? needed : capacity_;
  while (capacity < needed) capacity = capacity > kMaxCapacity / 2 ? kMaxCapacity : capacity * 2;
  std::uint8_t* block;
  try {
    block = NewBlock(capacity);
  } catch (...) {
    return false;
  }
  if (write_end_ > 0) std::memcpy(block, data_, write_end_);
  delete[] data_;
  data_ = block;
  capacity_ = capacity;
  return true;
}

bool SerialBuffer::Append(const void* bytes, std::size_t count) {
  DropTrailer();
  if (!bytes || count == 0) return true;
  if (!Reserve(count)) {
    failed_ = true;
    return false;
  }
  std::memcpy(data_ + write_end_, bytes, count);
  write_end_ += count;
  return true;
}

bool SerialBuffer::Write(const WCHAR* units, std::size_t count) {
  if (units && count > kMaxCapacity / 2) {
    DropTrailer();
    failed_ = true;
    return false;
  }
  return Append(units, count * 2);
}

template <typename T>
bool SerialBuffer::WriteInteger(T value) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return Append(bytes, sizeof bytes);
}

bool SerialBuffer::WriteUInt16(std::uint16_t value) { return WriteInteger(value); }
bool SerialBuffer::WriteUInt32(std::uint32_t value) { return WriteInteger(value); }
bool SerialBuffer::WriteUInt64(std::uint64_t value) { return WriteInteger(value); }

bool SerialBuffer::WriteWideString(const WCHAR* text) {
  DropTrailer();
  if (!text) return true;
  const std::size_t length = BoundedLength(text, kMaxTextLength);
  // The count and the units go in together or not at all.
  if (length > kMaxTextLength || !Reserve(2 + 2 * (length + 1))) {
    failed_ = true;
    return false;
  }
  return WriteUInt16(static_cast<std::uint16_t>(length + 1)) && Write(text, length + 1);
}

template <typename T>
bool SerialBuffer::ReadInteger(T& value) {
  const std::uint8_t* bytes = ReadBytes(sizeof(T));
  if (!bytes) return false;
  T read = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) read |= static_cast<T>(bytes[i]) << (8 * i);
  value = read;
  return true;
}

bool SerialBuffer::ReadUInt16(std::uint16_t& value) { return ReadInteger(value); }
bool SerialBuffer::ReadUInt32(std::uint32_t& value) { return ReadInteger(value); }
bool SerialBuffer::ReadUInt64(std::uint64_t& value) { return ReadInteger(value); }

const std::uint8_t* SerialBuffer::ReadBytes(std::size_t count) {
  if (count > Remaining()) return nullptr;
  const std::uint8_t* bytes = data_ + read_cursor_;
  read_cursor_ += count;
  return bytes;
}

const WCHAR* SerialBuffer::ReadWideString() {
  std::uint16_t count = 0;
  if (!ReadUInt16(count)) return nullptr;
  if (2 * static_cast<std::size_t>(count) > Remaining()) return nullptr;
  const std::uint8_t* bytes = ReadBytes(2 * static_cast<std::size_t>(count));
  if (count == 0 || bytes[2 * count - 2] != 0 || bytes[2 * count - 1] != 0) return nullptr;
  return reinterpret_cast<const WCHAR*>(bytes);
}

const std::uint8_t* SerialBuffer::Finish() {
  DropTrailer();
  if (failed_) return nullptr;
  const std::uint32_t checksum = SerialChecksum(data_ + read_cursor_, write_end_ - read_cursor_);
  if (!WriteUInt32(checksum)) return nullptr;
  finished_ = true;
  return data_ + write_end_;
}

bool SerialBuffer::AtEnd() const { return read_cursor_ == PayloadEnd(); }

std::size_t SerialBuffer::Remaining() const { return PayloadEnd() - read_cursor_; }

std::span<const std::uint8_t> SerialBuffer::Content() const {
  if (!data_) return {};
  return {data_ + read_cursor_, write_end_ - read_cursor_};
}

}  // namespace faxapi
