#include "api/faxapi_handle.h"

#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

namespace faxapi {
namespace {

// Records are taken from blocks that are never freed: one allocation serves many sessions, and
// opening stays as cheap after a million sessions as after the first.
constexpr std::size_t kBlockRecords = 1024;

struct HandleTable {
  std::shared_mutex mutex;
  std::unordered_set<const FaxAPIHandle*> live;
  std::vector<std::unique_ptr<FaxAPIHandle[]>> blocks;  // every record made, live or retired
  std::size_t used = kBlockRecords;                     // records taken from the last block
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives the exports that clients call at exit
  return *table;
}

}  // namespace

IFXHANDLE MakeHandle(std::int32_t session_id, FaxAPI* object) noexcept {
  try {
    auto& table = Table();
    std::unique_lock lock(table.mutex);
    if (table.used == kBlockRecords) {
      auto block = std::make_unique<FaxAPIHandle[]>(kBlockRecords);
      table.blocks.push_back(std::move(block));
      table.used = 0;
    }
    FaxAPIHandle* record = &table.blocks.back()[table.used];
    *record = FaxAPIHandle{FaxAPIHandle::kMagic, session_id, object};
    try {
      table.live.insert(record);
    } catch (...) {
      *record = FaxAPIHandle{};  // the slot stays free for the next open
      throw;
    }
    ++table.used;
    return reinterpret_cast<IFXHANDLE>(record);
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
