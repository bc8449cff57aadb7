// The frame that every session export shares.
#pragma once

#include <faxapi.h>

#include <cstdint>

#include "api/fax_api.h"
#include "api/faxapi_handle.h"
#include "api/return_codes.h"
#include "core/fax_api_error.h"

namespace faxapi {

inline constexpr std::int32_t kBadHandle = 1;
inline constexpr std::int32_t kBadArgument = 2;

// Runs a session export: the handle check (kBadHandle before anything else), then body, which
// checks the export's own arguments, converts them, calls one operation of the session and
// answers the export's code. A FaxAPIError becomes the code of the table for api, any other
// exception other_code; nothing escapes.
template <class Body>
std::int32_t RunSessionExport(IFXHANDLE handle, ApiNumber api, std::int32_t other_code,
                              Body&& body) noexcept {
  FaxAPI* const session = SessionOf(handle);
  if (!session) return kBadHandle;
  try {
    return body(*session);
  } catch (const FaxAPIError& error) {
    return ToReturnCode(error.what(), api);
  } catch (...) {
    return other_code;
  }
}

// The code of an operation's bool result.
constexpr std::int32_t ResultCode(bool done, std::int32_t success, std::int32_t refused) {
  return done ? success : refused;
}

}  // namespace faxapi
