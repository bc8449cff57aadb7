#include "api/faxapi_handle.h"

#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

namespace faxapi {
namespace {

struct HandleTable {
  std::shared_mutex mutex;
  std::unordered_set<const FaxAPIHandle*> live;
  std::vector<std::unique_ptr<FaxAPIHandle>> records;  // every record made, live or retired
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives the exports that clients call at exit
  return *table;
}

}  // namespace

IFXHANDLE MakeHandle(std::int32_t session_id, FaxAPI* object) noexcept {
  try {
    auto record =
        std::make_unique<FaxAPIHandle>(FaxAPIHandle{FaxAPIHandle::kMagic, session_id, object});
    auto& table = Table();
    std::unique_lock lock(table.mutex);
    table.records.reserve(table.records.size() + 1);
    table.live.insert(record.get());
    table.records.push_back(std::move(record));
    return reinterpret_cast<IFXHANDLE>(table.records.back().get());
  } catch (...) {
    return nullptr;  // out of memory: nothing was counted
  }
}

void RetireHandle(IFXHANDLE handle) noexcept {
  auto& table = Table();
  std::unique_lock lock(table.mutex);
  auto* record = reinterpret_cast<FaxAPIHandle*>(handle);
  if (table.live.erase(record) == 0) return;
  record->magic = 0;
  record->object = nullptr;
}

FaxAPI* SessionOf(IFXHANDLE handle) noexcept {
  const auto* record = reinterpret_cast<const FaxAPIHandle*>(handle);
  if (!record) return nullptr;
  auto& table = Table();
  std::shared_lock lock(table.mutex);
  if (!table.live.contains(record)) return nullptr;
  if (!record->object || record->magic != FaxAPIHandle::kMagic) return nullptr;
  return record->object;
}

}  // namespace faxapi
