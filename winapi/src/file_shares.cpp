// Share modes of open files.
//
// An open that asks for read, write or delete access fails with ERROR_SHARING_VIOLATION when
// an open handle to the same file, of any process, leaves that access out of its share mode, or
// when its own share mode leaves out an access that such a handle has. An open that asks only
// for attributes takes part in neither side.
//
// Each handle that takes part holds shared locks of its own open description of the machine's
// share file: one byte for each access it has and one for each access it denies, in the file's
// slot, found from its device and inode. An open tests the opposite bytes with F_OFD_GETLK,
// under the slot's guard byte; the locks go when the handle is closed or its process ends.
#include "file_shares.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "byte_locks.h"
#include "machine.h"

namespace {

using winapi_internal::LockByte;

constexpr DWORD kReadData = 0x0001u;    // FILE_READ_DATA
constexpr DWORD kWriteData = 0x0002u;   // FILE_WRITE_DATA
constexpr DWORD kAppendData = 0x0004u;  // FILE_APPEND_DATA
constexpr DWORD kExecute = 0x0020u;     // FILE_EXECUTE
constexpr DWORD kDelete = 0x00010000u;  // DELETE

// The rights that share modes govern, in the order of FILE_SHARE_READ, _WRITE, _DELETE.
constexpr DWORD kRights[] = {
    GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | kReadData | kExecute,
    GENERIC_WRITE | GENERIC_ALL | kWriteData | kAppendData,
    GENERIC_ALL | kDelete,
};
constexpr DWORD kShares[] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};
constexpr int kKinds = 3;

// Bytes of a slot: the accesses held, the accesses denied, the guard.
constexpr off_t kHeldByte = 0;
constexpr off_t kDeniedByte = kKinds;
constexpr off_t kGuardByte = 2 * kKinds;
constexpr off_t kSlotBytes = 8;

// A slot for each file, by a mix of its identity; a clash of two files would need two equal
// 56-bit values.
off_t SlotOf(const struct stat& file) {
  std::uint64_t value = static_cast<std::uint64_t>(file.st_dev) * 0x9E3779B97F4A7C15ull;
  value ^=
      static_cast<std::uint64_t>(file.st_ino) + 0x7F4A7C159E3779B9ull + (value << 6) + (value >> 2);
  value *= 0xBF58476D1CE4E5B9ull;
  value ^= value >> 31;
  return static_cast<off_t>(value & ((std::uint64_t{1} << 56) - 1)) * kSlotBytes;
}

int OpenShareFile() {
  const std::string file = winapi_internal::MachineFile("file_shares.lock");
  return ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

// Whether another open description holds a lock on the byte.
bool Taken(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Holds the slot's guard while it lives.
class Guard {
 public:
  Guard(int fd, off_t slot) : fd_(fd), slot_(slot) {
    locked_ = LockByte(fd_, slot_ + kGuardByte, F_WRLCK, true);
  }
  ~Guard() {
    if (locked_) LockByte(fd_, slot_ + kGuardByte, F_UNLCK, false);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  off_t slot_;
  bool locked_;
};

bool Violation() {
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

}  // namespace

namespace winapi_internal {

ShareClaim::~ShareClaim() {
  if (fd_ >= 0) ::close(fd_);
}

bool ShareClaim::Claim(const struct stat& file, DWORD access, DWORD share_mode) {
  bool has[kKinds];
  bool any = false;
  for (int kind = 0; kind < kKinds; ++kind) {
    has[kind] = (access & kRights[kind]) != 0;
    any = any || has[kind];
  }
  if (!any) return true;
  const int fd = OpenShareFile();
  if (fd < 0) return true;  // no share file: the modes go unchecked
  const off_t slot = SlotOf(file);
  {
    Guard guard(fd, slot);
    for (int kind = 0; kind < kKinds; ++kind) {
      const bool denies = !(share_mode & kShares[kind]);
      if ((has[kind] && Taken(fd, slot + kDeniedByte + kind)) ||
          (denies && Taken(fd, slot + kHeldByte + kind))) {
        ::close(fd);
        return Violation();
      }
    }
    for (int kind = 0; kind < kKinds; ++kind) {
      if (has[kind]) LockByte(fd, slot + kHeldByte + kind, F_RDLCK, false);
      if (!(share_mode & kShares[kind])) LockByte(fd, slot + kDeniedByte + kind, F_RDLCK, false);
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

bool IfDeleteShared(const struct stat& file, const std::function<bool()>& change) {
  const int fd = OpenShareFile();
  if (fd < 0) return change();
  const off_t slot = SlotOf(file);
  bool done;
  {
    Guard guard(fd, slot);
    done = Taken(fd, slot + kDeniedByte + 2) ? Violation() : change();
  }
  ::close(fd);
  return done;
}

}  // namespace winapi_internal
