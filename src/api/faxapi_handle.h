// The record behind a client's session handle, and the process-wide set of live records.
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

// A new record for object, counted live; null when it cannot be made.
IFXHANDLE MakeHandle(std::int32_t session_id, FaxAPI* object) noexcept;

// Clears a live record's magic and object and takes it out of the live set. The record stays
// allocated for the life of the process, so its address is never handed out again and a later
// call through it is answered as a bad handle.
void RetireHandle(IFXHANDLE handle) noexcept;

// The session of a handle: null unless it is a live record that IfxOpenEx handed out (a copy
// of one, or any other pointer, is not), with its object and the magic. Nothing is read through
// a pointer that is not a live record.
FaxAPI* SessionOf(IFXHANDLE handle) noexcept;

}  // namespace faxapi
