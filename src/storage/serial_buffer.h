// The framing of the binary cache files: a growable byte buffer of little-endian integers and
// counted UTF-16 texts, closed by a 32-bit checksum of its payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/platform.h"

namespace faxapi {

// The cyclic code of width 32 with polynomial 0x1021, initial value 0xFFFF, unreflected, without
// a final exclusive or: 0 for null bytes, 0xFFFF for no bytes, 0xE56491DA for "abc".
std::uint32_t SerialChecksum(const std::uint8_t* bytes, std::size_t length);
// False for null bytes, length 0 or a stored 0; else whether the checksum equals stored.
bool VerifySerialChecksum(const std::uint8_t* bytes, std::size_t length, std::uint32_t stored);

// Items are unaligned and little-endian: integers of 2, 4 or 8 bytes; texts as a u16 count of
// units that includes the terminator, the units and the NUL. No operation throws.
//
// A write that cannot be made (memory is short, or a text longer than 65534 units) appends
// nothing and marks the buffer failed until the next Init or Load, so that a content with a
// missing item is never finished.
class SerialBuffer {
 public:
  // The largest block: a cache file is read back whole only up to this many bytes.
  static constexpr std::size_t kMaxCapacity = 0xFFFFFFFFu;
  // The longest text that can be written.
  static constexpr std::size_t kMaxTextLength = 0xFFFEu;

  SerialBuffer() = default;
  virtual ~SerialBuffer();
  SerialBuffer(const SerialBuffer&) = delete;
  SerialBuffer& operator=(const SerialBuffer&) = delete;

  // An empty buffer with a new block of capacity bytes; false (and no block) when it cannot be
  // had.
  bool Init(std::size_t capacity);
  // The payload of a file's content (payload and checksum trailer) when its checksum holds;
  // false, leaving the buffer empty, otherwise.
  bool Load(const std::uint8_t* bytes, std::size_t size);

  // Each write first drops the trailer of a finished buffer. Null data writes nothing.
  bool Write(const WCHAR* units, std::size_t count);
  bool WriteUInt16(std::uint16_t value);
  bool WriteUInt32(std::uint32_t value);
  bool WriteUInt64(std::uint64_t value);
  // The count length + 1, the units and the NUL; a null text writes nothing.
  bool WriteWideString(const WCHAR* text);

  // Readers take an item at the read cursor from the payload (never the trailer) and move past
  // it; when it does not fit, they fail and the cursor stays.
  bool ReadUInt16(std::uint16_t& value);
  bool ReadUInt32(std::uint32_t& value);
  bool ReadUInt64(std::uint64_t& value);
  // The next count bytes in place, or null. Texts are read in place too: their units are
  // aligned as long as every item before them has an even size.
  const std::uint8_t* ReadBytes(std::size_t count);
  // The text's units inside the buffer, NUL-terminated; null when fewer than 2 bytes remain
  // (the cursor stays), when its units do not fit (the cursor stays after the count), or when
  // the count is 0 or its last unit is not NUL (the cursor moves past the units).
  const WCHAR* ReadWideString();

  // Appends the checksum of the bytes from the read cursor to the write end and answers the
  // write end; a finished buffer is finished again in place. Null, with nothing appended, when
  // a write failed since Init or Load, or the trailer cannot be appended.
  const std::uint8_t* Finish();
  // Whether the read cursor stands at the end of the payload.
  bool AtEnd() const;
  // Payload bytes after the read cursor.
  std::size_t Remaining() const;

  // The bytes from the read cursor to the write end: the file content of a finished buffer.
  std::span<const std::uint8_t> Content() const;
  std::size_t capacity() const { return capacity_; }
  bool finished() const { return finished_; }
  bool failed() const { return failed_; }

 private:
  static constexpr std::size_t kTrailerSize = 4;

  void Free();
  std::size_t PayloadEnd() const { return finished_ ? write_end_ - kTrailerSize : write_end_; }
  void DropTrailer();
  // Room for count more bytes at the write end, growing the block by doubling.
  bool Reserve(std::size_t count);
  bool Append(const void* bytes, std::size_t count);
  template <typename T>
  bool WriteInteger(T value);
  template <typename T>
  bool ReadInteger(T& value);

  std::uint8_t* data_ = nullptr;
  std::size_t read_cursor_ = 0;
  std::size_t write_end_ = 0;
  std::size_t capacity_ = 0;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace faxapi
