// Share modes of open files.
//
// An open that asks for read, write or delete access fails with ERROR_SHARING_VIOLATION when
// an open handle to the same file, of any process, leaves that access out of its share mode, or
// when its own share mode leaves out an access that such a handle has. An open that asks only
// for attributes takes part in neither side.
//
// The machine's share file has a slot for each file, found from its device and inode: a byte for
// each access and one for each denial, and a guard byte. A process holds one open description of
// the share file for all its handles, with a count per byte of its handles that need it, and
// holds a shared lock of the byte while the count is not 0. Its own handles are seen in the
// counts, other processes' in the locks (F_OFD_GETLK does not see the description's own locks);
// an open looks at both and takes its bytes under the process's mutex and the slot's guard. The
// locks go when the handles are closed or the process ends.
#include "file_shares.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "byte_locks.h"
#include "change_watch.h"
#include "machine.h"

namespace winapi_internal {

constexpr int kSlotBytes = 8;

struct ShareFile {
  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  WatchMark mark;        // of the share file's folder, taken before the file was last looked at
  bool retired = false;  // the path names another file now: kept for the claims it has
  std::size_t claims = 0;
  // By slot: the number of the process's handles that need each byte.
  std::unordered_map<off_t, std::array<std::uint32_t, kSlotBytes>> counts;
  int child_fd = -1;  // the child's own description while the process forks
};

}  // namespace winapi_internal

namespace {

using winapi_internal::LockBytes;
using winapi_internal::ShareFile;
using winapi_internal::WatchMark;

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

// Bytes of a slot, placed so that a reader that shares reading and a writer that shares nothing
// take their bytes in one run, and the reader tests its bytes in one run.
constexpr int kHeld[kKinds] = {0, 4, 5};
constexpr int kDenied[kKinds] = {3, 1, 2};
constexpr off_t kGuardByte = 6;
constexpr unsigned kKindBytes = 0x3Fu;

constexpr unsigned Bit(int byte) { return 1u << byte; }

// A slot for each file, by a mix of its identity; a clash of two files would need two equal
// 56-bit values.
off_t SlotOf(const struct stat& file) {
  std::uint64_t value = static_cast<std::uint64_t>(file.st_dev) * 0x9E3779B97F4A7C15ull;
  value ^=
      static_cast<std::uint64_t>(file.st_ino) + 0x7F4A7C159E3779B9ull + (value << 6) + (value >> 2);
  value *= 0xBF58476D1CE4E5B9ull;
  value ^= value >> 31;
  return static_cast<off_t>(value & ((std::uint64_t{1} << 56) - 1)) * winapi_internal::kSlotBytes;
}

// Calls take(first, count) for the fewest runs of bytes that cover the wanted ones and lie within
// the allowed ones (which hold the wanted).
template <typename Take>
void ForRuns(unsigned wanted, unsigned allowed, Take take) {
  for (int byte = 0; byte < winapi_internal::kSlotBytes;) {
    if (!(allowed & Bit(byte))) {
      ++byte;
      continue;
    }
    int end = byte;
    while (end < winapi_internal::kSlotBytes && (allowed & Bit(end))) ++end;
    const unsigned run = wanted & (Bit(end) - 1) & ~(Bit(byte) - 1);
    if (run) {
      const int first = std::countr_zero(run);
      take(first, std::bit_width(run) - first);
    }
    byte = end;
  }
}

// A lock of another open description on one of the bytes from first, count long; or none.
bool Probe(int fd, off_t first, off_t count, struct flock& lock) {
  lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = first;
  lock.l_len = count;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Whether another open description holds a lock on one of the slot's bytes in mask: one look
// over all of them, and a look at each run of them when the lock found lies between.
bool AnyTaken(int fd, off_t slot, unsigned mask) {
  if (!mask) return false;
  const int first = std::countr_zero(mask);
  const int last = std::bit_width(mask) - 1;
  struct flock lock {};
  if (!Probe(fd, slot + first, last - first + 1, lock)) return false;
  for (int byte = first; byte <= last; ++byte) {
    const off_t at = slot + byte;
    if ((mask & Bit(byte)) && at >= lock.l_start &&
        (lock.l_len == 0 || at < lock.l_start + lock.l_len)) {
      return true;
    }
  }
  bool taken = false;
  ForRuns(mask, mask,
          [&](int run, int count) { taken = taken || Probe(fd, slot + run, count, lock); });
  return taken;
}

// Holds the slot's guard while it lives.
class Guard {
 public:
  Guard(int fd, off_t slot) : fd_(fd), slot_(slot) {
    locked_ = LockBytes(fd_, slot_ + kGuardByte, 1, F_WRLCK, true);
  }
  ~Guard() {
    if (locked_) LockBytes(fd_, slot_ + kGuardByte, 1, F_UNLCK, false);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  int fd_;
  off_t slot_;
  bool locked_;
};

bool Violation() {
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

using Counts = std::array<std::uint32_t, winapi_internal::kSlotBytes>;

// The bytes that some handle needs.
unsigned Needed(const Counts& counts) {
  unsigned needed = 0;
  for (int byte = 0; byte < winapi_internal::kSlotBytes; ++byte) {
    if (counts[byte] > 0) needed |= Bit(byte);
  }
  return needed;
}

// The share files the process has open, under the process's mutex. One is kept open for the
// next handle while no handle needs it.
class Registry {
 public:
  std::mutex mutex;

  static Registry& Instance() {
    static auto* registry = [] {
      auto* made = new Registry;             // handles outlive static destructors
      winapi_internal::EnsureChangeWatch();  // asked under the lock
      pthread_atfork([] { Instance().BeforeFork(); }, [] { Instance().AfterForkInParent(); },
                     [] { Instance().AfterForkInChild(); });
      return made;
    }();
    return *registry;
  }

  // The share file at path as it is now; null when it cannot be opened.
  ShareFile* Current(const std::string& path) {
    const std::size_t separator = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(separator + 1);
    ShareFile* current = nullptr;
    for (const auto& share : files_) {
      if (!share->retired && share->path == path) current = share.get();
    }
    if (current && !(current->mark && winapi_internal::ChangeSince(current->mark, name) ==
                                          winapi_internal::WatchedChange::kNone)) {
      const WatchMark mark = winapi_internal::WatchFolder(path.substr(0, separator));
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0 && info.st_dev == current->device &&
          info.st_ino == current->inode) {
        current->mark = mark;
      } else {
        current->retired = true;  // removed or replaced since
        current = nullptr;
      }
    }
    // Only the current one is kept without claims.
    for (auto file = files_.begin(); file != files_.end();) {
      ShareFile& share = **file;
      if (&share != current && share.claims == 0) {
        if (share.fd >= 0) ::close(share.fd);
        file = files_.erase(file);
      } else {
        ++file;
      }
    }
    if (current) return current;
    const WatchMark mark = winapi_internal::WatchFolder(path.substr(0, separator));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      ::close(fd);
      return nullptr;
    }
    auto made = std::make_unique<ShareFile>();
    made->path = path;
    made->fd = fd;
    made->device = info.st_dev;
    made->inode = info.st_ino;
    made->mark = mark;
    files_.push_back(std::move(made));
    return files_.back().get();
  }

  // Closes a retired share file whose last claim went.
  void Forget(ShareFile* share) {
    for (auto file = files_.begin(); file != files_.end(); ++file) {
      if (file->get() != share) continue;
      if (share->fd >= 0) ::close(share->fd);
      files_.erase(file);
      return;
    }
  }

 private:
  // A forked child inherits the handles, but shares the parent's descriptions, whose locks the
  // parent takes away as its handles close: the child gets descriptions of its own with the
  // inherited handles' locks before it starts, so that they hold until both have closed them.
  void BeforeFork() {
    mutex.lock();
    for (const auto& share : files_) {
      if (share->claims == 0 || share->fd < 0) continue;
      char own[32];
      std::snprintf(own, sizeof own, "/proc/self/fd/%d", share->fd);
      share->child_fd = ::open(own, O_RDWR | O_CLOEXEC);
      if (share->child_fd < 0) continue;
      for (const auto& entry : share->counts) {
        const off_t slot = entry.first;  // named here: clang 14 captures no structured binding
        const unsigned held = Needed(entry.second);
        ForRuns(held, held, [&](int first, int count) {
          LockBytes(share->child_fd, slot + first, count, F_RDLCK, false);
        });
      }
    }
  }

  void AfterForkInParent() {
    for (const auto& share : files_) {
      if (share->child_fd >= 0) ::close(share->child_fd);
      share->child_fd = -1;
    }
    mutex.unlock();
  }

  void AfterForkInChild() {
    for (auto file = files_.begin(); file != files_.end();) {
      ShareFile& share = **file;
      if (share.fd >= 0) ::close(share.fd);
      if (share.claims == 0) {
        file = files_.erase(file);
        continue;
      }
      share.fd = share.child_fd;
      share.child_fd = -1;
      if (share.fd < 0) share.retired = true;  // the inherited handles go unchecked here
      ++file;
    }
    mutex.unlock();
  }

  std::vector<std::unique_ptr<ShareFile>> files_;
};

// The slot's bytes that handles of the process hold.
unsigned HeldBytes(const ShareFile& share, off_t slot) {
  const auto found = share.counts.find(slot);
  return found == share.counts.end() ? 0 : Needed(found->second);
}

std::string ShareFilePath() { return winapi_internal::MachineFile("file_shares.lock"); }

}  // namespace

namespace winapi_internal {

ShareClaim::~ShareClaim() { Release(); }

void ShareClaim::Release() {
  if (!file_) return;
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex);
  ShareFile& share = *file_;
  file_ = nullptr;
  unsigned freed = 0, still = 0;
  if (const auto found = share.counts.find(slot_); found != share.counts.end()) {
    for (int byte = 0; byte < kSlotBytes; ++byte) {
      std::uint32_t& count = found->second[byte];
      if ((bytes_ & Bit(byte)) && count > 0 && --count == 0) freed |= Bit(byte);
      if (count > 0) still |= Bit(byte);
    }
    if (!still) share.counts.erase(found);
  }
  if (share.fd >= 0) {
    ForRuns(freed, kKindBytes & ~still, [&](int first, int count) {
      LockBytes(share.fd, slot_ + first, count, F_UNLCK, false);
    });
  }
  if (--share.claims == 0 && share.retired) registry.Forget(&share);
}

bool ShareClaim::Claim(const struct stat& file, DWORD access, DWORD share_mode) {
  unsigned wanted = 0;  // the bytes the handle holds
  unsigned tested = 0;  // the bytes that conflict with them
  bool any = false;
  for (int kind = 0; kind < kKinds; ++kind) {
    const bool has = (access & kRights[kind]) != 0;
    any = any || has;
    if (has) {
      wanted |= Bit(kHeld[kind]);
      tested |= Bit(kDenied[kind]);
    }
    if (!(share_mode & kShares[kind])) {
      wanted |= Bit(kDenied[kind]);
      tested |= Bit(kHeld[kind]);
    }
  }
  if (!any) return true;
  const std::string path = ShareFilePath();  // before the lock: the machine's own lock comes first
  ShareFile* share = nullptr;
  const off_t slot = SlotOf(file);
  {
    Registry& registry = Registry::Instance();
    std::lock_guard lock(registry.mutex);
    share = registry.Current(path);
    if (!share) return true;  // no share file: the modes go unchecked
    const unsigned held = HeldBytes(*share, slot);
    if (held & tested) return Violation();
    {
      Guard guard(share->fd, slot);
      if (AnyTaken(share->fd, slot, tested)) return Violation();
      ForRuns(wanted & ~held, wanted | held, [&](int first, int count) {
        LockBytes(share->fd, slot + first, count, F_RDLCK, false);
      });
    }
    auto& counts = share->counts[slot];
    for (int byte = 0; byte < kSlotBytes; ++byte) {
      if (wanted & Bit(byte)) ++counts[byte];
    }
    ++share->claims;
  }
  Release();
  file_ = share;
  slot_ = slot;
  bytes_ = wanted;
  return true;
}

bool IfDeleteShared(const struct stat& file, const std::function<bool()>& change) {
  const std::string path = ShareFilePath();
  Registry& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex);
  ShareFile* share = registry.Current(path);
  if (!share) return change();
  const off_t slot = SlotOf(file);
  const unsigned denied = Bit(kDenied[2]);
  if (HeldBytes(*share, slot) & denied) return Violation();
  Guard guard(share->fd, slot);
  return AnyTaken(share->fd, slot, denied) ? Violation() : change();
}

}  // namespace winapi_internal
