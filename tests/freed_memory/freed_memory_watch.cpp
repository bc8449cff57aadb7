#include "freed_memory/freed_memory_watch.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

namespace faxapi::testing {
namespace {

std::atomic<const std::vector<std::string>*> watched{nullptr};
std::atomic<int> found{0};

// Whether the platform stand-in is freeing: its own copies are not the system's.
bool FreedByStandIn() {
  void* frames[32];
  const int count = backtrace(frames, 32);
  for (int i = 0; i < count; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname && strstr(info.dli_fname, "libwinapi")) {
      return true;
    }
  }
  return false;
}

// Allocates nothing: it runs inside operator delete.
void Inspect(void* block) {
  const std::vector<std::string>* patterns = watched.load();
  if (!patterns || !block) return;
  const std::size_t size = malloc_usable_size(block);
  for (const std::string& pattern : *patterns) {
    if (memmem(block, size, pattern.data(), pattern.size())) {
      if (!FreedByStandIn()) ++found;
      return;
    }
  }
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)) {
  void* frame;
  backtrace(&frame, 1);  // loads the unwinder now, not inside operator delete
  found = 0;
  watched = &patterns_;
}

FreedMemoryWatch::~FreedMemoryWatch() { watched = nullptr; }

int FreedMemoryWatch::hits() const { return found.load(); }

std::vector<std::string> TextPatterns(const char* ascii) {
  std::vector<std::string> patterns(2);
  for (const char* c = ascii; *c; ++c) {
    patterns[0] += *c;
    patterns[0] += '\0';
  }
  patterns[1] = ascii;
  return patterns;
}

}  // namespace faxapi::testing

// The replaced operators, every form but the aligned ones (which keep their own pair). New
// blocks are cleared, so that what a freed block holds was written while it was in use.
namespace {

void* Allocate(std::size_t size) noexcept { return std::calloc(1, size ? size : 1); }

void* AllocateOrThrow(std::size_t size) {
  if (void* block = Allocate(size)) return block;
  throw std::bad_alloc();
}

void Release(void* block) noexcept {
  faxapi::testing::Inspect(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
