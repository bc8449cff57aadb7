#include "core/module_lock.h"

namespace faxapi {

void ModuleLock::Enter(ModuleLock* lock) {
  if (lock && lock->initialised) EnterCriticalSection(&lock->critical_section);
}

void ModuleLock::Leave(ModuleLock* lock) {
  if (lock && lock->initialised) LeaveCriticalSection(&lock->critical_section);
}

}  // namespace faxapi
