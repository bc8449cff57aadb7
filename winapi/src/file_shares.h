// Share modes of open files, kept across processes.
#pragma once

#include <sys/stat.h>
#include <windows.h>

#include <functional>

namespace winapi_internal {

struct ShareFile;

// The share state of one open handle to a file, held while the object lives: by a process that
// ends, killed or not, as well.
class ShareClaim {
 public:
  ShareClaim() = default;
  ~ShareClaim();
  ShareClaim(ShareClaim&& other) noexcept
      : file_(other.file_), slot_(other.slot_), bytes_(other.bytes_) {
    other.file_ = nullptr;
  }
  ShareClaim& operator=(ShareClaim&&) = delete;
  ShareClaim(const ShareClaim&) = delete;

  // Claims the access and share mode of a new handle to the file. False, with
  // ERROR_SHARING_VIOLATION as last error, when an open handle to the file denies an access
  // asked for, or has an access the share mode denies.
  bool Claim(const struct stat& file, DWORD access, DWORD share_mode);

 private:
  void Release();

  ShareFile* file_ = nullptr;
  off_t slot_ = 0;
  unsigned bytes_ = 0;  // the slot's bytes it holds, one bit each
};

// Runs change() (true for done) unless an open handle to the file denies deleting it; then
// false with ERROR_SHARING_VIOLATION. No handle to the file is granted meanwhile.
bool IfDeleteShared(const struct stat& file, const std::function<bool()>& change);

}  // namespace winapi_internal
