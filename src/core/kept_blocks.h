// Large blocks of one size that the process keeps when they are freed, for the next blocks of
// that size: each one given back and taken again would cost the allocator a consolidation of its
// small free chunks and, at the top of the heap, its pages faulted in again.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>

namespace faxapi {

// Lock-free, so that a fork cannot leave it locked.
template <std::size_t kBlockSize, std::size_t kSlots>
class KeptBlocks {
 public:
  // A kept block, else a new one; null when memory is short.
  void* Take() noexcept {
    for (auto& slot : slots_) {
      if (slot.load(std::memory_order_relaxed)) {
        if (void* block = slot.exchange(nullptr, std::memory_order_acquire)) return block;
      }
    }
    return ::operator new(kBlockSize, std::nothrow);
  }

  // Keeps block for the next Take while a slot is free, else frees it.
  void Give(void* block) noexcept {
    if (!block) return;
    for (auto& slot : slots_) {
      void* empty = nullptr;
      if (slot.compare_exchange_strong(empty, block, std::memory_order_release,
                                       std::memory_order_relaxed)) {
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  std::array<std::atomic<void*>, kSlots> slots_{};
};

}  // namespace faxapi
