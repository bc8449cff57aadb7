// Interfaces handed to driver modules and plug-ins lay out their vtable as an MSVC-built module
// expects: one deleting destructor first, taking MSVC's flags (bit 0: free the object) and
// answering the object, then the operations in declaration order. A C++ virtual destructor
// would take two slots under GCC's Itanium ABI and shift every later slot.
#pragma once

#include <memory>

namespace faxapi {

class ModuleInterface {
 public:
  static constexpr unsigned int kFreeObject = 1;

  virtual void* DeletingDestructor(unsigned int flags) = 0;

 protected:
  ~ModuleInterface() = default;
};

// The implementation of Interface by Derived, a final class, with its deleting destructor.
template <class Interface, class Derived>
class ModuleObject : public Interface {
 public:
  void* DeletingDestructor(unsigned int flags) override {
    Derived* const self = static_cast<Derived*>(this);
    if (flags & ModuleInterface::kFreeObject) {
      delete self;
    } else {
      self->~Derived();
    }
    return self;
  }
};

// Frees the object of a module interface; nothing for null.
inline void DeleteModuleObject(ModuleInterface* object) noexcept {
  if (object) object->DeletingDestructor(ModuleInterface::kFreeObject);
}

struct ModuleObjectDeleter {
  void operator()(ModuleInterface* object) const noexcept { DeleteModuleObject(object); }
};

// Owns a module interface's object, freed through its deleting destructor.
template <class Interface>
using ModuleObjectPtr = std::unique_ptr<Interface, ModuleObjectDeleter>;

}  // namespace faxapi
