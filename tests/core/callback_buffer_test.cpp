#include "core/callback_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace faxapi {
namespace {

// Callbacks of another module, counting what they hand out and take back, and keeping what each
// block held when it came back (its size lies before it).
int other_blocks = 0;
std::vector<std::string> other_freed;
void* OtherAllocate(std::uint32_t count) {
  ++other_blocks;
  auto* start = static_cast<char*>(std::malloc(sizeof(std::max_align_t) + count));
  std::memcpy(start, &count, sizeof count);
  return start + sizeof(std::max_align_t);
}
void OtherFree(void* block) {
  --other_blocks;
  char* const start = static_cast<char*>(block) - sizeof(std::max_align_t);
  std::uint32_t count;
  std::memcpy(&count, start, sizeof count);
  other_freed.emplace_back(static_cast<char*>(block), count);
  std::free(start);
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
    const CallbackBuffer& itself = assigned;
    assigned = itself;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(assigned.data), assigned.size), "abc");
    other = copy;  // other's block goes to OtherFree, once
    EXPECT_EQ(other_blocks, 0);
    EXPECT_EQ(other.free, &CallbackBuffer::DefaultFree);
  }
  EXPECT_EQ(other_blocks, 0);
}

// A buffer answered through the address of its result, as a caller built by MSVC receives it,
// comes out by value with its block and that block's callbacks; a moved-from buffer has no
// block, and the first slot destroys a buffer where it lies (flags 0) or frees it too (flag 1).
TEST(CallbackBuffer, ABufferMadeAtAnAddressMovesOutWithItsOwnCallbacks) {
  {
    CallbackBuffer taken = TakeBuffer([](CallbackBuffer* at) {
      CallbackBuffer* made = new (at) CallbackBuffer;
      made->allocate = &OtherAllocate;
      made->free = &OtherFree;
      made->Reserve(2);
      std::memcpy(made->data, "xy", 2);
      made->size = 2;
      return made;
    });
    EXPECT_EQ(other_blocks, 1);
    EXPECT_EQ(taken.free, &OtherFree);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(taken.data), taken.size), "xy");

    alignas(CallbackBuffer) std::byte place[sizeof(CallbackBuffer)];
    auto* const in_place = new (place) CallbackBuffer(std::move(taken));
    EXPECT_EQ(taken.data, nullptr);
    EXPECT_EQ(taken.size, 0u);
    EXPECT_EQ(taken.capacity, 0u);
    EXPECT_EQ(in_place->free, &OtherFree);
    EXPECT_EQ(in_place->DeletingDestructor(0), in_place);
    EXPECT_EQ(other_blocks, 0);

    ModuleInterface* const on_heap = new CallbackBuffer(std::vector<std::uint8_t>{1, 2});
    on_heap->DeletingDestructor(ModuleInterface::kFreeObject);  // a leak shows under the sanitizers
  }
  EXPECT_EQ(other_blocks, 0);
}

// The bytes may be decoded secrets: no block goes to its free function with them, whether the
// buffer grows, is assigned or goes.
TEST(CallbackBuffer, BlocksAreClearedBeforeTheyAreFreed) {
  other_freed.clear();
  {
    const auto with_other_callbacks = [](CallbackBuffer& buffer, const char* secret) {
      buffer.allocate = &OtherAllocate;
      buffer.free = &OtherFree;
      buffer.Reserve(static_cast<std::uint32_t>(std::strlen(secret)));
      std::memcpy(buffer.data, secret, std::strlen(secret));
      buffer.size = static_cast<std::uint32_t>(std::strlen(secret));
    };
    CallbackBuffer grown;
    with_other_callbacks(grown, "secret1");
    grown.Reserve(40);
    CallbackBuffer assigned;
    with_other_callbacks(assigned, "secret2");
    assigned = CallbackBuffer(std::vector<std::uint8_t>{1});
    CallbackBuffer destroyed;
    with_other_callbacks(destroyed, "secret3");
  }
  ASSERT_EQ(other_freed.size(), 4u);
  for (const std::string& block : other_freed) EXPECT_EQ(block, std::string(block.size(), '\0'));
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
