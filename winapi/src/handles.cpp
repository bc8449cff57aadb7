/*
 * Hands out numeric handles for shared kernel objects and resolves them through one table per
 * process, guarded by a single mutex. The table holds one reference to an object under its handle,
 * and lookups hand out further ones, so removing a handle destroys the object only once no caller
 * still uses it.
 */
#include "handles.h"

#include <pthread.h>

#include <mutex>
#include <unordered_map>

namespace winapi_internal {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Grows by 4 per handle and never goes back: 0x1000, 0x1004, 0x1008. A closed handle's value is
  // therefore not given to a later object.
  std::uintptr_t next = 0x1000;

  HandleTable() {
    // A forked child inherits the handles (as inheritable handles); the table must not be caught
    // locked by another thread at the fork.
    pthread_atfork([] { Instance().mutex.lock(); }, [] { Instance().mutex.unlock(); },
                   [] { Instance().mutex.unlock(); });
  }
  static HandleTable& Instance() {
    static auto* table = new HandleTable;  // handles outlive static destructors
    return *table;
  }
};

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  auto& table = HandleTable::Instance();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  auto& table = HandleTable::Instance();
  std::lock_guard lock(table.mutex);
  const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  // Sets no last error itself; FindHandleOf does that.
  return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle, bool (*accepts)(const KernelObject&)) {
  std::shared_ptr<KernelObject> object;  // destroyed after the table is unlocked
  {
    auto& table = HandleTable::Instance();
    std::lock_guard lock(table.mutex);
    const auto found = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    // accepts runs with the table locked, so it must not call back into these functions: the mutex
    // is not recursive.
    if (found != table.objects.end() && accepts(*found->second)) {
      object = std::move(found->second);
      table.objects.erase(found);
    }
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

}  // namespace winapi_internal

BOOL WINAPI CloseHandle(HANDLE object) {
  return winapi_internal::RemoveHandle(object, [](const winapi_internal::KernelObject& entry) {
    return entry.ClosedByCloseHandle();
  });
}
