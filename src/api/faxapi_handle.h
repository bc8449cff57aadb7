// The record behind a client's session handle.
#pragma once

#include <faxapi.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace faxapi {

class FaxAPI;

// What IfxOpenEx hands out as IFXHANDLE. Its layout is fixed: clients may keep and copy it.
struct FaxAPIHandle {
  static constexpr std::int32_t kMagic = 55923;

  std::int32_t magic;       // kMagic while the handle is valid
  std::int32_t session_id;  // the tick count at open
  FaxAPI* object;
};
static_assert(std::is_standard_layout_v<FaxAPIHandle>);
static_assert(sizeof(FaxAPIHandle) == 16);
static_assert(offsetof(FaxAPIHandle, magic) == 0);
static_assert(offsetof(FaxAPIHandle, session_id) == 4);
static_assert(offsetof(FaxAPIHandle, object) == 8);

inline FaxAPIHandle* HandleRecord(IFXHANDLE handle) noexcept {
  return reinterpret_cast<FaxAPIHandle*>(handle);
}

// The session of a handle; null unless the handle is not null, has an object and the magic.
// Not noexcept: reading a stray handle may fault, which the export's guard then catches.
inline FaxAPI* SessionOf(IFXHANDLE handle) {
  const FaxAPIHandle* record = HandleRecord(handle);
  if (!record || !record->object || record->magic != FaxAPIHandle::kMagic) return nullptr;
  return record->object;
}

}  // namespace faxapi
