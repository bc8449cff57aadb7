// Growable buffers whose memory comes from allocate and free functions that travel with them,
// so that a block is always freed by the module that allocated it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

// Reserve throws the bare text "bad_alloc" (a const char*) when the allocation fails, and then
// leaves the buffer as it was. The bytes may be secrets (decoded job codes and passwords): a
// block is cleared before it goes to the free function. Plug-ins pass buffers to the job-code
// translator and receive them from it.
class CallbackBuffer : public ModuleInterface {
 public:
  using AllocateFunction = void* (*)(std::uint32_t count);
  using FreeFunction = void (*)(void* block);

  CallbackBuffer() = default;
  explicit CallbackBuffer(const std::vector<std::uint8_t>& bytes);
  // The copy gets the default callbacks, whatever the source's.
  CallbackBuffer(const CallbackBuffer& other);
  // The block moves with its callbacks; the source is left without one.
  CallbackBuffer(CallbackBuffer&& other) noexcept;
  CallbackBuffer& operator=(const CallbackBuffer& other);

  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }
  virtual ~CallbackBuffer();

  // Ensures a block of at least count + 1 bytes, keeping the first size bytes.
  void Reserve(std::uint32_t count);

  // null for 0 bytes or when memory is short.
  static void* DefaultAllocate(std::uint32_t count);
  static void DefaultFree(void* block);

  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;      // bytes in use
  std::uint32_t capacity = 0;  // bytes in the block, 0 without one
  AllocateFunction allocate = &DefaultAllocate;
  FreeFunction free = &DefaultFree;
};

// The buffer that make constructs at the address it is given, by value: how an operation is
// called that receives the address of its result, as MSVC passes it.
template <class Make>
CallbackBuffer TakeBuffer(Make&& make) {
  alignas(CallbackBuffer) std::byte storage[sizeof(CallbackBuffer)];
  CallbackBuffer* made = std::forward<Make>(make)(reinterpret_cast<CallbackBuffer*>(storage));
  CallbackBuffer result(std::move(*made));
  made->~CallbackBuffer();
  return result;
}

// A NUL-terminated text of 16-bit units in such a buffer; the size counts the NUL, so the empty
// text has size 1. There is always a block.
class WideBuffer {
 public:
  WideBuffer();
  WideBuffer(const WideBuffer& other);
  WideBuffer& operator=(const WideBuffer& other);
  virtual ~WideBuffer();

  // Copies the NUL-terminated text (null reads as empty).
  void Assign(const WCHAR* text);
  void Reset();
  bool IsEmpty() const { return size_ == 1; }
  const WCHAR* data() const { return data_; }
  WCHAR* data() { return data_; }
  std::uint32_t size() const { return size_; }
  std::uint32_t capacity() const { return capacity_; }
  // Ensures a block of at least count + 1 units.
  void Reserve(std::uint32_t count);

  // count units, or null.
  static void* AllocateUnits(std::uint32_t count);

 private:
  void Swap(WideBuffer& other) noexcept;

  WCHAR* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
  CallbackBuffer::AllocateFunction allocate_ = &AllocateUnits;
  CallbackBuffer::FreeFunction free_ = &CallbackBuffer::DefaultFree;
};

}  // namespace faxapi
