#include "core/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A blob stating length whose stream holds content.
Bytes Blob(std::uint32_t length, const Bytes& content) {
  Bytes stream(compressBound(content.size()));
  uLongf size = stream.size();
  EXPECT_EQ(compress(stream.data(), &size, content.data(), content.size()), Z_OK);
  Bytes blob(4 + size);
  for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::memcpy(blob.data() + 4, stream.data(), size);
  return blob;
}

TEST(Compression, BlobOfAbcHasTheLengthPrefixAndADefaultZlibHeader) {
  Bytes blob;
  ASSERT_TRUE(CompressData("abc", 3, &blob));
  ASSERT_GE(blob.size(), 6u);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 6), (Bytes{3, 0, 0, 0, 0x78, 0x9C}));
  Bytes back;
  ASSERT_TRUE(DecompressData(blob.data(), blob.size(), &back));
  EXPECT_EQ(back, BytesOf("abc"));
}

TEST(Compression, RoundTripsCompressibleAndRandomData) {
  std::mt19937 random(7);
  Bytes noise(100000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  const Bytes inputs[] = {BytesOf(std::string(70000, 'x')), noise, Bytes{0}};
  for (const Bytes& input : inputs) {
    Bytes blob;
    ASSERT_TRUE(CompressBuffer(input, &blob));
    const std::uint32_t stated = blob[0] | blob[1] << 8 | blob[2] << 16 | blob[3] << 24;
    EXPECT_EQ(stated, input.size());
    Bytes back;
    ASSERT_TRUE(DecompressData(blob.data(), blob.size(), &back));
    EXPECT_EQ(back, input);
  }
}

TEST(Compression, NothingToCompress) {
  Bytes blob = {1, 2};
  EXPECT_FALSE(CompressData("abc", 0, &blob));
  EXPECT_FALSE(CompressData("abc", 3, nullptr));
  EXPECT_FALSE(CompressBuffer(Bytes(), &blob));
}

TEST(Compression, DecompressRefusesShortInputsAndMissingVectors) {
  const Bytes blob = Blob(3, BytesOf("abc"));
  Bytes out = {9};
  EXPECT_FALSE(DecompressData(blob.data(), 4, &out));
  EXPECT_EQ(out, Bytes{9});  // not looked at
  EXPECT_FALSE(DecompressData(blob.data(), blob.size(), nullptr));
}

TEST(Compression, StatedLengthAgainstTheStream) {
  const Bytes eight = BytesOf("12345678");
  Bytes out;
  const Bytes longer = Blob(10, eight);
  ASSERT_TRUE(DecompressData(longer.data(), longer.size(), &out));
  EXPECT_EQ(out, BytesOf(std::string("12345678\0\0", 10)));
  const Bytes shorter = Blob(5, eight);
  EXPECT_FALSE(DecompressData(shorter.data(), shorter.size(), &out));
  EXPECT_EQ(out.size(), 5u);
}

TEST(Compression, DamagedStreamsFail) {
  Bytes blob = Blob(26, BytesOf("abcdefghijklmnopqrstuvwxyz"));
  Bytes out;
  Bytes truncated(blob.begin(), blob.end() - 3);
  EXPECT_FALSE(DecompressData(truncated.data(), truncated.size(), &out));
  blob.back() ^= 0xFF;  // the Adler-32 trailer
  EXPECT_FALSE(DecompressData(blob.data(), blob.size(), &out));
  Bytes garbage = {3, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_FALSE(DecompressData(garbage.data(), garbage.size(), &out));
}

TEST(Compression, UnreachableStatedLengthIsRefusedWithoutAllocating) {
  // A megabyte of zeros needs about a kilobyte of stream: its length is reachable.
  const Bytes zeros(1 << 20, 0);
  Bytes blob = Blob(static_cast<std::uint32_t>(zeros.size()), zeros);
  Bytes out;
  ASSERT_TRUE(DecompressData(blob.data(), blob.size(), &out));
  EXPECT_EQ(out, zeros);
  // Four gigabytes from a few bytes are not.
  blob = Blob(0xFFFFFFFFu, BytesOf("abc"));
  Bytes untouched = {1};
  EXPECT_FALSE(DecompressData(blob.data(), blob.size(), &untouched));
  EXPECT_EQ(untouched, Bytes{1});
}

}  // namespace
}  // namespace faxapi
