// Interfaces handed to driver modules and plug-ins lay out their vtable as an MSVC-built module
// expects: one deleting destructor first, taking MSVC's flags (bit 0: free the object) and
// answering the object, then the operations in declaration order. A C++ virtual destructor
// would take two slots under GCC's Itanium ABI and shift every later slot.
//
// Two ways to get there. An interface with final implementations only leaves the destructor
// non-virtual and each implementation derives from ModuleObject. A class with subclasses of its
// own declares its C++ virtual destructor after its last operation instead, so that the
// destructor's slots follow every slot a module knows, and answers the deleting destructor
// through it with DestroyThroughVirtualDestructor; delete and std::unique_ptr work as usual.
//
// MSVC also passes the address of a returned object after this, where GCC passes it first: an
// operation that returns a class by value is declared with that address as its first argument,
// returning it.
#pragma once

#include <memory>
#include <type_traits>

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

// The deleting destructor of a class whose virtual destructor comes after its operations.
template <class Self>
void* DestroyThroughVirtualDestructor(Self* self, unsigned int flags) {
  static_assert(std::has_virtual_destructor_v<Self>);
  if (flags & ModuleInterface::kFreeObject) {
    delete self;
  } else {
    self->~Self();
  }
  return self;
}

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
