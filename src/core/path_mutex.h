// The machine-wide mutex that guards a path: "Global\" followed by the path written with "/".
#pragma once

#include <string>
#include <string_view>

#include "core/platform.h"

namespace faxapi {

// Opens or makes the mutex "Global\" + name, usable by every account, not owned; null when it
// cannot be made. Callers pass the path through ToForwardSlashes. When existed is given, it
// tells whether the mutex was open anywhere on the machine before.
HANDLE OpenPathMutex(WStringView name, bool* existed = nullptr);

// Holds the mutex of a path (written with "\" or "/") from construction to destruction. The
// mutex is recursive, so holds of one path nest within a thread. A mutex left by a process that
// died counts as held; one that cannot be made or waited for is not held.
class PathMutexHold {
 public:
  explicit PathMutexHold(WStringView path);
  ~PathMutexHold();
  PathMutexHold(const PathMutexHold&) = delete;
  PathMutexHold& operator=(const PathMutexHold&) = delete;

  bool held() const { return mutex_ != nullptr; }

 private:
  HANDLE mutex_ = nullptr;
};

}  // namespace faxapi
