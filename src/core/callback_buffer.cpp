#include "core/callback_buffer.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/secret_memory.h"

namespace faxapi {
namespace {

// The growth step shared by both buffers; element counts, not bytes.
template <typename Unit>
void ReserveBlock(Unit*& data, std::uint32_t size, std::uint32_t& capacity,
                  CallbackBuffer::AllocateFunction allocate, CallbackBuffer::FreeFunction free,
                  std::uint32_t count) {
  if (capacity >= std::uint64_t{count} + 1) return;
  if (count == std::numeric_limits<std::uint32_t>::max()) throw "bad_alloc";
  auto* block = static_cast<Unit*>(allocate(count + 1));
  if (!block) throw "bad_alloc";
  if (capacity != 0) {
    if (size != 0) std::memcpy(block, data, std::size_t{size} * sizeof(Unit));
    WipeSecret(data, std::size_t{capacity} * sizeof(Unit));
    free(data);
  }
  data = block;
  capacity = count + 1;
}

}  // namespace

CallbackBuffer::CallbackBuffer(const std::vector<std::uint8_t>& bytes) {
  Reserve(static_cast<std::uint32_t>(bytes.size()));
  size = static_cast<std::uint32_t>(bytes.size());
  if (size != 0) std::memcpy(data, bytes.data(), size);
}

CallbackBuffer::CallbackBuffer(const CallbackBuffer& other) {
  Reserve(other.size);
  size = other.size;
  if (size != 0) std::memcpy(data, other.data, size);
}

CallbackBuffer::CallbackBuffer(CallbackBuffer&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)),
      allocate(other.allocate),
      free(other.free) {}

CallbackBuffer& CallbackBuffer::operator=(const CallbackBuffer& other) {
  if (this == &other) return *this;
  // The old block goes with the copy, to its own free function.
  CallbackBuffer copy(other);
  std::swap(data, copy.data);
  std::swap(size, copy.size);
  std::swap(capacity, copy.capacity);
  std::swap(allocate, copy.allocate);
  std::swap(free, copy.free);
  return *this;
}

CallbackBuffer::~CallbackBuffer() {
  if (data) {
    WipeSecret(data, capacity);
    free(data);
  }
  data = nullptr;
}

void CallbackBuffer::Reserve(std::uint32_t count) {
  ReserveBlock(data, size, capacity, allocate, free, count);
}

void* CallbackBuffer::DefaultAllocate(std::uint32_t count) {
  return count == 0 ? nullptr : new (std::nothrow) std::uint8_t[count];
}

void CallbackBuffer::DefaultFree(void* block) { delete[] static_cast<std::uint8_t*>(block); }

void* WideBuffer::AllocateUnits(std::uint32_t count) {
  // The byte size is computed in size_t, where a 32-bit count cannot overflow it.
  return new (std::nothrow) WCHAR[count];
}

WideBuffer::WideBuffer() {
  Reserve(1);
  size_ = 1;
  data_[0] = WT('\0');
}

WideBuffer::WideBuffer(const WideBuffer& other) {
  Reserve(other.size_);
  size_ = other.size_;
  std::memcpy(data_, other.data_, std::size_t{size_} * sizeof(WCHAR));
}

WideBuffer& WideBuffer::operator=(const WideBuffer& other) {
  if (this != &other) {
    WideBuffer copy(other);
    Swap(copy);
  }
  return *this;
}

WideBuffer::~WideBuffer() {
  if (data_) free_(data_);
}

void WideBuffer::Swap(WideBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(allocate_, other.allocate_);
  std::swap(free_, other.free_);
}

void WideBuffer::Assign(const WCHAR* text) {
  if (!text) text = WT("");
  std::uint32_t length = 0;
  while (text[length]) ++length;
  const std::uint32_t count = length + 1;
  // A text inside this block fits it already, so Reserve does not move it.
  Reserve(count);
  std::memmove(data_, text, std::size_t{count} * sizeof(WCHAR));
  size_ = count;
}

void WideBuffer::Reset() {
  Reserve(1);
  size_ = 1;
  data_[0] = WT('\0');
}

void WideBuffer::Reserve(std::uint32_t count) {
  ReserveBlock(data_, size_, capacity_, allocate_, free_, count);
}

}  // namespace faxapi
