#pragma once

#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

// The process-wide lock of the library: usable between process attach and detach only. Plug-ins
// receive it and find the critical section after the vtable pointer.
struct ModuleLock : ModuleInterface {
  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }
  virtual ~ModuleLock() = default;  // leaves the critical section to process detach

  CRITICAL_SECTION critical_section{};
  bool initialised = false;

  // Enter and leave do nothing for a null or uninitialised lock.
  static void Enter(ModuleLock* lock);
  static void Leave(ModuleLock* lock);
};

// Holds a ModuleLock for a scope.
class ModuleLockHold {
 public:
  explicit ModuleLockHold(ModuleLock* lock) : lock_(lock) { ModuleLock::Enter(lock_); }
  ~ModuleLockHold() { ModuleLock::Leave(lock_); }
  ModuleLockHold(const ModuleLockHold&) = delete;
  ModuleLockHold& operator=(const ModuleLockHold&) = delete;

 private:
  ModuleLock* lock_;
};

}  // namespace faxapi
