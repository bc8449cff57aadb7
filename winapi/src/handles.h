// The process's table of kernel-object handles: files, find handles, mutexes and tokens.
#pragma once

#include <windows.h>

#include <memory>

namespace winapi_internal {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Whether CloseHandle may close it (find handles close only through FindClose).
  virtual bool ClosedByCloseHandle() const { return true; }
};

// A new handle to object; never null or INVALID_HANDLE_VALUE.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object of handle when it is of type T; else null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(FindHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Removes handle when accepts its object; else false with ERROR_INVALID_HANDLE.
bool RemoveHandle(HANDLE handle, bool (*accepts)(const KernelObject&));

// Removes handle when its object is of type T.
template <class T>
bool RemoveHandleOf(HANDLE handle) {
  return RemoveHandle(handle, [](const KernelObject& object) {
    return dynamic_cast<const T*>(&object) != nullptr;
  });
}

}  // namespace winapi_internal
