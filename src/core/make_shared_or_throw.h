// Taking a factory's new object into shared ownership.
#pragma once

#include <memory>
#include <stdexcept>

namespace faxapi {

// Owns object through a shared pointer (which also connects an enable_shared_from_this base to
// it); a null object raises the standard exception "Bad Allocation". Should making the shared
// pointer itself fail, the object is deleted and std::bad_alloc passes.
template <typename T>
std::shared_ptr<T> MakeSharedOrThrow(T* object) {
  if (!object) throw std::runtime_error("Bad Allocation");
  return std::shared_ptr<T>(object);
}

}  // namespace faxapi
