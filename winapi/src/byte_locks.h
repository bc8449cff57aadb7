// Open-file-description locks on one byte of a file: they belong to the open file, not the
// process, so threads of one process exclude each other, and they go when the file closes or its
// process dies.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace winapi_internal {

// type: F_RDLCK, F_WRLCK or F_UNLCK; wait: block until the bytes are free.
inline bool LockBytes(int fd, off_t first, off_t count, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = first;
  lock.l_len = count;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

inline bool LockByte(int fd, off_t byte, short type, bool wait) {
  return LockBytes(fd, byte, 1, type, wait);
}

}  // namespace winapi_internal
