#include <time.h>
#include <windows.h>

#include <mutex>
#include <new>

#include "machine.h"

namespace {
std::recursive_mutex& MutexOf(LPCRITICAL_SECTION section) {
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(section->storage));
}
}  // namespace

static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  new (section->storage) std::recursive_mutex;
}
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).lock(); }
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) { MutexOf(section).unlock(); }
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
  MutexOf(section).~recursive_mutex();
}

// machine.json's "tick_count", when it is a number, stops the clock at that value, so that tests
// can do several things within one tick.
DWORD WINAPI GetTickCount() {
  const Json::Value& fixed = winapi_internal::Settings()->root["tick_count"];
  if (fixed.isUInt()) return fixed.asUInt();
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<DWORD>(static_cast<ULONGLONG>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
}
