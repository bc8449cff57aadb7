// Open-file-description locks on one byte of a file: they belong to the open file, not the
// process, so threads of one process exclude each other, and they go when the file closes or its
// process dies.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace winapi_internal {

// type: F_RDLCK, F_WRLCK or F_UNLCK; wait: block until the byte is free.
inline bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace winapi_internal
