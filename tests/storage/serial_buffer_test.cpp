/*
 * Checks that SerialBuffer writes and reads the binary format of the cache files, and that its
 * checksum agrees with an independent bit-by-bit computation. Most cases write a few items, call
 * Finish to append a four-byte checksum trailer, copy the bytes out and compare them or hand them
 * to Load in a second buffer. Load has to succeed before items can be read back, and they are read
 * in the order they were written. Damaged input comes in two forms: bytes changed under an old
 * trailer, which Load refuses, and bad payloads under a correct trailer, which the read methods
 * have to refuse.
 */
#include "storage/serial_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ContentOf(const SerialBuffer& buffer) {
  const auto content = buffer.Content();
  return Bytes(content.begin(), content.end());
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The trailer is stored low byte first. The payload "abc" has the checksum 0xE56491DA, so DA 91 64
// E5 is appended.
Bytes WithTrailer(Bytes payload) {
  const std::uint32_t checksum = SerialChecksum(payload.data(), payload.size());
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
  return payload;
}

// The code computed bit by bit, most significant bit first.
std::uint32_t BitwiseChecksum(const Bytes& bytes) {
  // Only the low 16 bits of the start value are set, and this value is also the result for no
  // bytes at all.
  std::uint32_t checksum = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    // The byte enters at the top because the loop below tests the highest bit first and shifts
    // left.
    checksum ^= static_cast<std::uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      // The shift pushes the tested bit out of the 32-bit value, so the test has to use the value
      // from before the shift.
      checksum = (checksum & 0x80000000u) ? (checksum << 1) ^ 0x1021u : checksum << 1;
    }
  }
  return checksum;
}

TEST(SerialChecksum, CheckValues) {
  const Bytes abc = Text("abc");
  const std::uint8_t none = 0;
  EXPECT_EQ(SerialChecksum(abc.data(), abc.size()), 0xE56491DAu);
  // A valid pointer with size 0 gives the start value 0xFFFF, while a null pointer gives 0
  // whatever the size.
  EXPECT_EQ(SerialChecksum(&none, 0), 0xFFFFu);
  EXPECT_EQ(SerialChecksum(nullptr, 0), 0u);
  EXPECT_EQ(SerialChecksum(nullptr, 5), 0u);
}

TEST(SerialChecksum, EqualsTheBitwiseCode) {
  // The fixed seed yields the same bytes on every run, so a failing length can be reproduced.
  std::mt19937 random(7);
  // The lengths lie below, at and above 8 and 16, and 4099 leaves 3 bytes after blocks of 8. Code
  // that takes several bytes at a time therefore has its leftover bytes compared too.
  for (std::size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 256, 4099}) {
    Bytes bytes(length);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    EXPECT_EQ(SerialChecksum(bytes.data(), bytes.size()), BitwiseChecksum(bytes)) << length;
  }
}

TEST(SerialChecksum, Verify) {
  const Bytes abc = Text("abc");
  EXPECT_TRUE(VerifySerialChecksum(abc.data(), 3, 0xE56491DAu));
  EXPECT_FALSE(VerifySerialChecksum(abc.data(), 3, 0xE56491DBu));
  EXPECT_FALSE(VerifySerialChecksum(abc.data(), 2, 0xE56491DAu));
  EXPECT_FALSE(VerifySerialChecksum(nullptr, 3, 0xE56491DAu));
  // An empty payload never verifies, not even with its own checksum.
  EXPECT_FALSE(VerifySerialChecksum(abc.data(), 0, 0xFFFFu));
  EXPECT_FALSE(VerifySerialChecksum(abc.data(), 3, 0));
}

TEST(SerialBuffer, WritesLittleEndianItemsAndTheTrailer) {
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(8));
  EXPECT_TRUE(buffer.WriteUInt32(0x04030201u));
  EXPECT_TRUE(buffer.WriteUInt64(0x1817161514131211ull));
  EXPECT_TRUE(buffer.WriteUInt16(0xBEEF));
  // The count in front of a text includes the terminator: two units give 3, stored as 03 00. The
  // unit 20AC follows as AC 20.
  EXPECT_TRUE(buffer.WriteWideString(WT("A\u20AC")));
  EXPECT_TRUE(buffer.WriteWideString(WT("")));
  // Write takes a number of units, not bytes, and adds neither count nor terminator, so 2 units
  // become 4 bytes.
  EXPECT_TRUE(buffer.Write(WT("xy"), 2));
  // Null texts and null units report success but add no bytes, unlike the empty text, which takes
  // 4.
  EXPECT_TRUE(buffer.WriteWideString(nullptr));
  EXPECT_TRUE(buffer.Write(nullptr, 3));
  const Bytes payload = {0x01, 0x02, 0x03, 0x04,                          // u32
                         0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  // u64
                         0xEF, 0xBE,                                      // u16
                         0x03, 0x00, 0x41, 0x00, 0xAC, 0x20, 0x00, 0x00,  // "A€"
                         0x01, 0x00, 0x00, 0x00,                          // ""
                         0x78, 0x00, 0x79, 0x00};                         // units
  EXPECT_EQ(ContentOf(buffer), payload);
  EXPECT_FALSE(buffer.finished());

  const std::uint8_t* end = buffer.Finish();
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(buffer.finished());
  EXPECT_EQ(ContentOf(buffer), WithTrailer(payload));
  // Finish returns the position just past the trailer, not the start of the content.
  EXPECT_EQ(end, buffer.Content().data() + buffer.Content().size());
}

TEST(SerialBuffer, RoundTrip) {
  SerialBuffer writer;
  ASSERT_TRUE(writer.Init(4));
  writer.WriteUInt64(0xFFFFFFFFFFFFFFFFull);
  writer.WriteWideString(WT("key"));
  writer.WriteUInt32(42);
  writer.WriteWideString(WT(""));
  writer.WriteUInt16(7);
  ASSERT_NE(writer.Finish(), nullptr);
  const Bytes file = ContentOf(writer);

  SerialBuffer reader;
  ASSERT_TRUE(reader.Load(file.data(), file.size()));
  // The trailer is checked and then left out: 28 payload bytes remain of the 32 in the file.
  EXPECT_EQ(reader.capacity(), file.size() - 4);
  EXPECT_FALSE(reader.finished());
  std::uint64_t u64 = 0;
  std::uint32_t u32 = 0;
  std::uint16_t u16 = 0;
  ASSERT_TRUE(reader.ReadUInt64(u64));
  EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(WString(reader.ReadWideString()), WT("key"));
  ASSERT_TRUE(reader.ReadUInt32(u32));
  EXPECT_EQ(u32, 42u);
  EXPECT_EQ(WString(reader.ReadWideString()), WT(""));
  EXPECT_FALSE(reader.AtEnd());
  ASSERT_TRUE(reader.ReadUInt16(u16));
  EXPECT_EQ(u16, 7);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_FALSE(reader.ReadUInt16(u16));
  EXPECT_EQ(reader.ReadWideString(), nullptr);
}

TEST(SerialBuffer, LoadRefusesShortAndDamagedContent) {
  SerialBuffer writer;
  ASSERT_TRUE(writer.Init(16));
  writer.WriteWideString(WT("ab"));
  writer.WriteUInt32(9);
  ASSERT_NE(writer.Finish(), nullptr);
  const Bytes file = ContentOf(writer);

  SerialBuffer reader;
  // A good Load comes first, so that the first refused one below has content to discard. After a
  // refusal the reader must be at its end, not still on the old bytes.
  ASSERT_TRUE(reader.Load(file.data(), file.size()));
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The lowest and the highest bit of each byte are flipped in turn, in the trailer as well as
    // in the payload.
    for (const std::uint8_t flip : {0x01, 0x80}) {
      Bytes damaged = file;
      damaged[i] ^= flip;
      EXPECT_FALSE(reader.Load(damaged.data(), damaged.size())) << "byte " << i;
      EXPECT_TRUE(reader.AtEnd());
      EXPECT_EQ(reader.ReadWideString(), nullptr);
    }
  }
  for (std::size_t size = 0; size < file.size(); ++size) {
    EXPECT_FALSE(reader.Load(file.data(), size)) << "size " << size;
  }
  EXPECT_FALSE(reader.Load(nullptr, file.size()));

  // The empty payload with the checksum of no bytes, and a payload with a zero trailer.
  const Bytes empty = {0xFF, 0xFF, 0x00, 0x00};
  EXPECT_FALSE(reader.Load(empty.data(), empty.size()));
  const Bytes zero = {0x01, 0x02, 0x00, 0x00, 0x00, 0x00};
  EXPECT_FALSE(reader.Load(zero.data(), zero.size()));
}

TEST(SerialBuffer, GrowsByDoubling) {
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(65536));
  // 35000 units need 70000 bytes, more than the 65536 available, so one doubling gives 131072.
  const WString units(35000, WT('x'));
  ASSERT_TRUE(buffer.Write(units.data(), units.size()));
  EXPECT_EQ(buffer.capacity(), 131072u);
  EXPECT_EQ(buffer.Content().size(), 70000u);

  // Without a first capacity the block is made at the size needed.
  SerialBuffer unsized;
  ASSERT_TRUE(unsized.Init(0));
  ASSERT_TRUE(unsized.WriteUInt32(5));
  EXPECT_EQ(unsized.capacity(), 4u);
  // 12 bytes are needed now; doubling from 4 passes 8 and stops at 16.
  ASSERT_TRUE(unsized.WriteUInt64(6));
  EXPECT_EQ(unsized.capacity(), 16u);
  ASSERT_NE(unsized.Finish(), nullptr);
  EXPECT_EQ(ContentOf(unsized), WithTrailer({5, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SerialBuffer, WritingAfterFinishReplacesTheTrailer) {
  SerialBuffer once;
  ASSERT_TRUE(once.Init(8));
  once.WriteWideString(WT("first"));
  once.WriteUInt32(1);
  ASSERT_NE(once.Finish(), nullptr);

  SerialBuffer twice;
  ASSERT_TRUE(twice.Init(8));
  twice.WriteWideString(WT("first"));
  ASSERT_NE(twice.Finish(), nullptr);
  // The new item takes the place of the old trailer. If the trailer stayed in the middle, the
  // content would differ from the one written in a single pass.
  twice.WriteUInt32(1);
  EXPECT_FALSE(twice.finished());
  ASSERT_NE(twice.Finish(), nullptr);
  EXPECT_EQ(ContentOf(twice), ContentOf(once));

  // A second Finish without a write keeps one trailer.
  ASSERT_NE(twice.Finish(), nullptr);
  EXPECT_EQ(ContentOf(twice), ContentOf(once));

  // A write of nothing still drops the trailer.
  twice.Write(nullptr, 0);
  EXPECT_FALSE(twice.finished());
  EXPECT_EQ(ContentOf(twice).size(), ContentOf(once).size() - 4);
}

TEST(SerialBuffer, ReadsOfAFinishedBufferStopBeforeTheTrailer) {
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(8));
  buffer.WriteUInt32(77);
  ASSERT_NE(buffer.Finish(), nullptr);
  std::uint32_t value = 0;
  // Reading has its own cursor, which writing does not move, so the first read starts at the first
  // byte written.
  ASSERT_TRUE(buffer.ReadUInt32(value));
  EXPECT_EQ(value, 77u);
  EXPECT_TRUE(buffer.AtEnd());
  EXPECT_FALSE(buffer.ReadUInt32(value));
  EXPECT_EQ(buffer.ReadBytes(1), nullptr);
}

TEST(SerialBuffer, FailedIntegerReadsKeepTheCursor) {
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(8));
  buffer.WriteUInt32(0x00020001u);
  buffer.WriteUInt16(3);
  std::uint64_t u64 = 0;
  std::uint32_t u32 = 0;
  // Six bytes are present and eight are needed. The cursor stays at 0, so the 32-bit read that
  // follows still gets the first item.
  EXPECT_FALSE(buffer.ReadUInt64(u64));
  ASSERT_TRUE(buffer.ReadUInt32(u32));
  EXPECT_EQ(u32, 0x00020001u);
  EXPECT_FALSE(buffer.ReadUInt32(u32));
  // A failed read also leaves the caller's variable as it was.
  EXPECT_EQ(u32, 0x00020001u);
  std::uint16_t u16 = 0;
  ASSERT_TRUE(buffer.ReadUInt16(u16));
  EXPECT_EQ(u16, 3);
}

// Texts as a damaged or foreign writer may leave them.
TEST(SerialBuffer, ReadWideStringAnswersOnlyTerminatedTextsInsideThePayload) {
  struct Case {
    const char* name;
    Bytes payload;
    std::size_t cursor_after;  // where the cursor stands after the failed read
  };
  // The cursor passes whatever could be read. A lone byte is no count, so it stays at 0; a count
  // that is 0 or too large is passed, giving 2; two units without a terminator are passed as well,
  // giving 2 + 4 = 6.
  const std::vector<Case> cases = {
      {"one byte", {0x05}, 0},
      {"count past the end", {0x03, 0x00, 0x41, 0x00, 0x00, 0x00}, 2},
      {"count 0", {0x00, 0x00, 0x41, 0x00}, 2},
      {"no terminator", {0x02, 0x00, 0x41, 0x00, 0x42, 0x00, 0x07, 0x00}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SerialBuffer buffer;
    const Bytes file = WithTrailer(c.payload);
    // Load accepts these payloads because their checksum is correct, so the refusal has to come
    // from ReadWideString.
    ASSERT_TRUE(buffer.Load(file.data(), file.size()));
    EXPECT_EQ(buffer.ReadWideString(), nullptr);
    EXPECT_EQ(buffer.Remaining(), c.payload.size() - c.cursor_after);
  }

  // After a text without a terminator, the next item is read.
  const Bytes file =
      WithTrailer({0x02, 0x00, 0x41, 0x00, 0x42, 0x00, 0x02, 0x00, 0x43, 0x00, 0x00, 0x00});
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Load(file.data(), file.size()));
  EXPECT_EQ(buffer.ReadWideString(), nullptr);
  EXPECT_EQ(WString(buffer.ReadWideString()), WT("C"));
  EXPECT_TRUE(buffer.AtEnd());
}

TEST(SerialBuffer, ATextTooLongForItsCountIsNotWrittenAndTheContentIsNotFinished) {
  const WString longest(SerialBuffer::kMaxTextLength, WT('w'));
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(16));
  ASSERT_TRUE(buffer.WriteWideString(longest.c_str()));
  ASSERT_NE(buffer.Finish(), nullptr);
  const Bytes file = ContentOf(buffer);
  // The count of the longest text is 0xFFFF and includes the terminator, so the limit is 65534
  // units.
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xFF);
  SerialBuffer reader;
  ASSERT_TRUE(reader.Load(file.data(), file.size()));
  EXPECT_EQ(WString(reader.ReadWideString()), longest);

  const WString too_long(SerialBuffer::kMaxTextLength + 1, WT('w'));
  ASSERT_TRUE(buffer.Init(16));
  buffer.WriteUInt32(1);
  EXPECT_FALSE(buffer.WriteWideString(too_long.c_str()));
  EXPECT_TRUE(buffer.failed());
  EXPECT_EQ(buffer.Content().size(), 4u);
  // A later write that would fit does not clear the failure. Finish still returns null, so
  // incomplete content gets no trailer.
  buffer.WriteUInt32(2);
  EXPECT_EQ(buffer.Finish(), nullptr);
  EXPECT_FALSE(buffer.finished());

  // Init starts afresh.
  ASSERT_TRUE(buffer.Init(16));
  EXPECT_FALSE(buffer.failed());
  // Finish succeeds without a payload, although Load refuses an empty payload.
  EXPECT_NE(buffer.Finish(), nullptr);
}

TEST(SerialBuffer, InitRefusesABlockLargerThanAFileCanBeRead) {
  SerialBuffer buffer;
  ASSERT_TRUE(buffer.Init(8));
  buffer.WriteUInt32(1);
  // A refused Init also gives up the earlier block and its content.
  EXPECT_FALSE(buffer.Init(SerialBuffer::kMaxCapacity + 1));
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_TRUE(buffer.Content().empty());
}

}  // namespace
}  // namespace faxapi
