#include "core/path_mutex.h"

#include <vector>

#include "core/security_descriptor.h"
#include "core/wide_text.h"

namespace faxapi {

namespace {

PSECURITY_DESCRIPTOR BuildEveryoneDescriptor() {
  return BuildSecurityDescriptor({AceSpec{3, TRUE, GENERIC_ALL, WString()}});
}

}  // namespace

HANDLE OpenPathMutex(WStringView name, bool* existed) {
  try {
    const WString full_name = WT("Global\\") + WString(name);
    // Every path mutex has the same descriptor: it is built once for the process and kept.
    static const PSECURITY_DESCRIPTOR kept = BuildEveryoneDescriptor();
    PSECURITY_DESCRIPTOR descriptor = kept ? kept : BuildEveryoneDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, TRUE};
    HANDLE mutex = CreateMutexW(&attributes, FALSE, full_name.c_str());
    // One that another account made may be closed to this one: it exists all the same.
    if (existed)
      *existed =
          mutex ? GetLastError() == ERROR_ALREADY_EXISTS : GetLastError() == ERROR_ACCESS_DENIED;
    if (descriptor != kept) FreeSecurityDescriptor(descriptor);
    return mutex;
  } catch (...) {
    return nullptr;
  }
}

PathMutexHold::PathMutexHold(WStringView path) {
  try {
    HANDLE mutex = OpenPathMutex(ToForwardSlashes(path));
    if (!mutex) return;
    const DWORD result = WaitForSingleObject(mutex, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
      CloseHandle(mutex);
      return;
    }
    mutex_ = mutex;
  } catch (...) {
  }
}

PathMutexHold::~PathMutexHold() {
  if (!mutex_) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

}  // namespace faxapi
