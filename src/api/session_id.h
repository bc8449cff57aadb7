// Session ids that no two live sessions on the machine share.
#pragma once

#include <cstdint>
#include <memory>

#include "core/platform.h"

namespace faxapi {

// Holds a session id for every process on the machine to see, from Take until destruction; a
// process that ends lets go of its ids. The records tell sessions apart by their ids alone.
class SessionIdClaim {
 public:
  // The preferred id (the tick count at open) when no live session holds it, else the next id
  // that none holds; null when no id can be held.
  static std::unique_ptr<SessionIdClaim> Take(std::int32_t preferred);

  ~SessionIdClaim();
  SessionIdClaim(const SessionIdClaim&) = delete;
  SessionIdClaim& operator=(const SessionIdClaim&) = delete;

  std::int32_t id() const { return id_; }

 private:
  SessionIdClaim(HANDLE object, std::int32_t id) : object_(object), id_(id) {}

  HANDLE object_;
  std::int32_t id_;
};

}  // namespace faxapi
