#include "core/callback_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace faxapi {
namespace {

// Callbacks of another module, counting what they hand out and take back.
int other_blocks = 0;
void* OtherAllocate(std::uint32_t count) {
  ++other_blocks;
  return std::malloc(count);
}
void OtherFree(void* block) {
  --other_blocks;
  std::free(block);
}
void* FailingAllocate(std::uint32_t) { return nullptr; }

TEST(CallbackBuffer, ReserveKeepsOneSpareByte) {
  CallbackBuffer buffer;
  buffer.Reserve(0);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.capacity, 1u);
  CallbackBuffer bytes(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  EXPECT_EQ(bytes.capacity, 6u);
  std::uint8_t* const block = bytes.data;
  bytes.Reserve(5);
  EXPECT_EQ(bytes.data, block);
  EXPECT_EQ(bytes.capacity, 6u);
}

TEST(CallbackBuffer, GrowingKeepsTheContent) {
  CallbackBuffer buffer(std::vector<std::uint8_t>{7, 8, 9});
  buffer.Reserve(10);
  EXPECT_EQ(buffer.capacity, 11u);
  EXPECT_EQ(buffer.size, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.data, buffer.data + 3),
            (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST(CallbackBuffer, FailedReserveThrowsTheBareTextAndChangesNothing) {
  CallbackBuffer buffer(std::vector<std::uint8_t>{1, 2});
  std::uint8_t* const block = buffer.data;
  buffer.allocate = &FailingAllocate;
  try {
    buffer.Reserve(100);
    FAIL() << "no exception";
  } catch (const char* text) {
    EXPECT_STREQ(text, "bad_alloc");
  }
  EXPECT_EQ(buffer.data, block);
  EXPECT_EQ(buffer.size, 2u);
  EXPECT_EQ(buffer.capacity, 3u);
  buffer.allocate = &CallbackBuffer::DefaultAllocate;
  EXPECT_THROW(buffer.Reserve(0xFFFFFFFFu), const char*);
  EXPECT_EQ(CallbackBuffer::DefaultAllocate(0), nullptr);
}

TEST(CallbackBuffer, BlocksGoBackToTheirOwnFreeFunction) {
  {
    CallbackBuffer other;
    other.allocate = &OtherAllocate;
    other.free = &OtherFree;
    other.Reserve(3);
    std::memcpy(other.data, "abc", 3);
    other.size = 3;
    other.Reserve(20);  // the old block goes back too
    EXPECT_EQ(other_blocks, 1);

    CallbackBuffer copy(other);
    EXPECT_EQ(copy.allocate, &CallbackBuffer::DefaultAllocate);
    EXPECT_EQ(copy.free, &CallbackBuffer::DefaultFree);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data), copy.size), "abc");

    CallbackBuffer assigned(std::vector<std::uint8_t>{1});
    assigned = other;
    assigned = assigned;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(assigned.data), assigned.size), "abc");
    other = copy;  // other's block goes to OtherFree, once
    EXPECT_EQ(other_blocks, 0);
    EXPECT_EQ(other.free, &CallbackBuffer::DefaultFree);
  }
  EXPECT_EQ(other_blocks, 0);
}

TEST(WideBuffer, HoldsANulTerminatedText) {
  WideBuffer buffer;
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.size(), 1u);
  EXPECT_EQ(WString(buffer.data()), WT(""));
  buffer.Assign(WT("Fax printer"));
  EXPECT_FALSE(buffer.IsEmpty());
  EXPECT_EQ(buffer.size(), 12u);
  EXPECT_EQ(WString(buffer.data()), WT("Fax printer"));
  buffer.Assign(buffer.data() + 4);  // a text inside its own block
  EXPECT_EQ(WString(buffer.data()), WT("printer"));
  buffer.Assign(WT(""));
  EXPECT_EQ(buffer.size(), 1u);
  EXPECT_TRUE(buffer.IsEmpty());
  buffer.Assign(WT("x"));
  buffer.Reset();
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(buffer.data()[0], WT('\0'));

  WideBuffer original;
  original.Assign(WT("copy me"));
  WideBuffer copy(original);
  WideBuffer assigned;
  assigned = original;
  original.Assign(WT("changed"));
  EXPECT_EQ(WString(copy.data()), WT("copy me"));
  EXPECT_EQ(WString(assigned.data()), WT("copy me"));
}

}  // namespace
}  // namespace faxapi
