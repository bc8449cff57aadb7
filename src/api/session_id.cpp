#include "api/session_id.h"

#include <new>
#include <string>

#include "core/path_mutex.h"

namespace faxapi {

namespace {

// How many ids after the preferred one are tried; far more than sessions ever live at once.
constexpr std::uint32_t kTries = 1u << 16;

// The name of the object that holds an id while its session lives.
WString ClaimName(std::uint32_t id) {
  WString name = WT("TOLVA_DRV/api_session/");
  for (const char digit : std::to_string(id)) name += static_cast<WCHAR>(digit);
  return name;
}

}  // namespace

std::unique_ptr<SessionIdClaim> SessionIdClaim::Take(std::int32_t preferred) {
  try {
    auto id = static_cast<std::uint32_t>(preferred);
    for (std::uint32_t tried = 0; tried < kTries; ++tried, ++id) {
      bool existed = false;
      HANDLE object = OpenPathMutex(ClaimName(id), &existed);
      if (!object && !existed) return nullptr;
      if (existed) {
        if (object) CloseHandle(object);
        continue;  // a live session holds it
      }
      std::unique_ptr<SessionIdClaim> claim(
          new (std::nothrow) SessionIdClaim(object, static_cast<std::int32_t>(id)));
      if (!claim) CloseHandle(object);
      return claim;
    }
  } catch (...) {
  }
  return nullptr;
}

SessionIdClaim::~SessionIdClaim() { CloseHandle(object_); }

}  // namespace faxapi
