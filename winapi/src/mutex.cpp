// Named mutexes shared by every process of the machine.
//
// Each process keeps one object per name (owner thread, recursion count). Threads of the process
// exclude each other with a process-local lock; processes exclude each other with an open file
// description lock on the first byte of a lock file in objects/, named by a hash of the mutex
// name, which the kernel drops when the owning process dies. The file's first byte is 1 while the
// mutex is owned, so the next owner sees that its predecessor left without releasing it; the
// byte is read and written through a shared mapping of the file. A shared lock on the second byte
// marks the processes that hold the name open; a process that opens the name takes it exclusive
// first, which succeeds only where nobody holds it open, and then shares it. When the process's
// last handle of a name closes, its mark is taken away but the lock file stays open (and mapped)
// for the name's next use.
//
// A waiter without a time limit that finds the mutex owned watches the owner byte for a while
// when no other waiter does (it holds the third byte while it watches), then lines up: each in
// line takes a ticket from a counter in the mapping and holds a byte of its own while it sleeps
// on the byte of the ticket before it, which that waiter gives up once it owns the mutex or dies.
// The first in line watches the owner byte for a while before it sleeps on it. So a release wakes
// at most the one waiter that comes next, instead of every waiter, a short hold passes to a
// waiter that is running, and at most two of the waiters without a time limit spin. A waiter
// that comes to a free mutex, or sees it released while it watches, takes it, also before the
// one in line: handing the mutex to a waiter that has yet to wake up would make every thread
// wait for each wake-up. The lock of the owner byte alone decides who owns the mutex, so a
// waiter that leaves the line breaks nothing.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "byte_locks.h"
#include "change_watch.h"
#include "handles.h"
#include "machine.h"

namespace {
namespace fs = std::filesystem;
using winapi_internal::LockByte;
using winapi_internal::WatchMark;
using Clock = std::chrono::steady_clock;

constexpr off_t kOwnerByte = 0;
constexpr off_t kPresenceByte = 1;
// Held by the one waiter that watches the owner byte before it lines up.
constexpr off_t kWatcherByte = 2;
// The mapped part of the lock file: the owner byte and, at kTicketOffset, the waiters' ticket
// counter.
constexpr off_t kMappedSize = 16;
constexpr off_t kTicketOffset = 8;
// The byte of a waiter's ticket: beyond the end of the file, where nothing else is locked.
constexpr off_t kQueueBase = off_t{1} << 20;
constexpr std::uint64_t kQueueSpan = std::uint64_t{1} << 40;
// How long a waiter watches the owner byte before it lines up (or polls, when its wait is
// bounded), and how long the first in line watches it before it sleeps in the kernel: that one
// keeps watching through longer holds, so that it is running when the mutex is released.
constexpr auto kWatch = std::chrono::microseconds(100);
constexpr auto kFirstInLineWatch = std::chrono::microseconds(500);

std::uint64_t CurrentThreadId() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t id = next++;
  return id;
}

// Drops this description's locks on the owner and the presence byte.
bool UnlockOwnerAndPresence(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kOwnerByte;
  lock.l_len = 2;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The owner byte and the ticket counter of the lock file, mapped; null when they cannot be (then
// the byte is read and written with pread and pwrite, and waiters do not line up). size: the
// file's size.
char* MapMarker(int fd, off_t size) {
  // Only ever lengthened, so a counter that another process uses stays as it is.
  if (size < kMappedSize && ::ftruncate(fd, kMappedSize) != 0) return nullptr;
  void* mapped = ::mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
}

void UnmapMarker(char* marker) {
  if (marker) ::munmap(marker, kMappedSize);
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool Busy() { return errno == EAGAIN || errno == EACCES; }

// Takes the owner byte without waiting for it, else polls it until the deadline. False, with
// errno (ETIMEDOUT at the deadline), when it was not had.
bool PollOwnerByte(int fd, Clock::time_point deadline) {
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (LockByte(fd, kOwnerByte, F_WRLCK, false)) return true;
    if (!Busy()) return false;
    if (Clock::now() >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

// Watches the mapped owner byte until 'until' and tries the lock each time it shows the mutex
// released. False, with errno, when the lock was not had.
bool SpinForOwnerByte(int fd, const char* marker, Clock::time_point until) {
  for (unsigned round = 0;; ++round) {
    if (__atomic_load_n(marker, __ATOMIC_ACQUIRE) == 0) {
      if (LockByte(fd, kOwnerByte, F_WRLCK, false)) return true;
      if (!Busy()) return false;
    }
    if (round % 64 == 0 && Clock::now() >= until) {
      errno = EAGAIN;
      return false;
    }
    Pause();
  }
}

// A waiter's place in the line of a lock file, held from construction to destruction.
class PlaceInLine {
 public:
  PlaceInLine(int fd, char* marker) : fd_(fd) {
    auto* tickets = reinterpret_cast<std::uint64_t*>(marker + kTicketOffset);
    ticket_ = __atomic_fetch_add(tickets, 1, __ATOMIC_ACQ_REL);
    held_ = LockByte(fd_, QueueByte(ticket_), F_WRLCK, false);
  }
  ~PlaceInLine() { Leave(); }
  PlaceInLine(const PlaceInLine&) = delete;
  PlaceInLine& operator=(const PlaceInLine&) = delete;

  // Sleeps until the waiter before owns the mutex or has gone. Without a place of its own (its
  // byte could not be locked), the waiter does not wait here.
  void WaitForTurn() {
    if (!held_) return;
    const off_t before = QueueByte(ticket_ - 1);
    if (LockByte(fd_, before, F_WRLCK, true)) LockByte(fd_, before, F_UNLCK, false);
  }

  // Lets the next waiter have its turn.
  void Leave() {
    if (held_) LockByte(fd_, QueueByte(ticket_), F_UNLCK, false);
    held_ = false;
  }

 private:
  static off_t QueueByte(std::uint64_t ticket) {
    return kQueueBase + static_cast<off_t>(ticket % kQueueSpan);
  }

  int fd_;
  std::uint64_t ticket_ = 0;
  bool held_ = false;
};

// Takes the owner byte (marker: its mapping, or null). A waiter without a time limit that finds
// it owned watches it for a while unless another waiter does, lines up, watches it again when its
// turn comes and then sleeps on it; a bounded one watches it for a while and then polls it until
// the deadline. False, with errno (ETIMEDOUT at the deadline), when the byte was not had.
bool LockOwnerByte(int fd, char* marker, DWORD milliseconds, Clock::time_point deadline) {
  if (LockByte(fd, kOwnerByte, F_WRLCK, false)) return true;
  if (!Busy()) return false;
  if (milliseconds == 0) {
    errno = ETIMEDOUT;
    return false;
  }
  if (milliseconds != INFINITE) {
    if (marker && SpinForOwnerByte(fd, marker, std::min(deadline, Clock::now() + kWatch))) {
      return true;
    }
    return Busy() && PollOwnerByte(fd, deadline);
  }
  if (!marker) return LockByte(fd, kOwnerByte, F_WRLCK, true);
  if (LockByte(fd, kWatcherByte, F_WRLCK, false)) {
    const bool had = SpinForOwnerByte(fd, marker, Clock::now() + kWatch);
    const int error = errno;
    LockByte(fd, kWatcherByte, F_UNLCK, false);
    if (had) return true;
    errno = error;
    if (!Busy()) return false;
  }
  PlaceInLine place(fd, marker);
  place.WaitForTurn();
  if (!SpinForOwnerByte(fd, marker, Clock::now() + kFirstInLineWatch) &&
      !(Busy() && LockByte(fd, kOwnerByte, F_WRLCK, true))) {
    return false;
  }
  place.Leave();
  return true;
}

class NamedMutex;

// The mutexes the thread owns; a thread that ends while owning one abandons it.
struct OwnedMutexes {
  std::vector<std::shared_ptr<NamedMutex>> list;
  ~OwnedMutexes();
};
thread_local OwnedMutexes owned_mutexes;

class NamedMutex : public std::enable_shared_from_this<NamedMutex> {
 public:
  explicit NamedMutex(std::string lock_file) : lock_file_(std::move(lock_file)) {}
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the lock file (fd: the one kept from the name's last use, with the file's device,
  // inode, mapped owner byte and the mark of its folder's watch, or -1); existed tells whether
  // another process holds the name open.
  bool Open(int fd, dev_t device, ino_t inode, char* marker, WatchMark mark, bool& existed) {
    if (fd < 0) {
      const std::size_t separator = lock_file_.rfind('/');
      mark = winapi_internal::WatchFolder(lock_file_.substr(0, separator));
    }
    fd_ = fd >= 0 ? fd : OpenLockFile(lock_file_);
    if (fd_ < 0) return false;
    mark_ = mark;
    if (fd >= 0) {
      device_ = device;
      inode_ = inode;
      marker_ = marker;
    } else if (struct stat info {}; ::fstat(fd_, &info) == 0) {
      device_ = info.st_dev;
      inode_ = info.st_ino;
      marker_ = MapMarker(fd_, info.st_size);
    }
    // Exclusive only where nobody else holds the name open; then shared like every holder's.
    // A holder that is just taking it waits here until it shares it.
    existed = !LockByte(fd_, kPresenceByte, F_WRLCK, false);
    if (existed && errno != EAGAIN && errno != EACCES) return false;
    return LockByte(fd_, kPresenceByte, F_RDLCK, existed);
  }

  DWORD Wait(DWORD milliseconds) {
    const std::uint64_t me = CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++count_;
      return WAIT_OBJECT_0;
    }
    const auto deadline = milliseconds == INFINITE
                              ? Clock::time_point::max()
                              : Clock::now() + std::chrono::milliseconds(milliseconds);
    if (milliseconds == INFINITE) {
      thread_lock_.lock();
    } else if (!thread_lock_.try_lock_until(deadline)) {
      return WAIT_TIMEOUT;
    }
    bool abandoned = false;
    if (fd_ >= 0) {
      if (!LockOwnerByte(fd_, marker_, milliseconds, deadline)) {
        const bool timed_out = errno == ETIMEDOUT;
        thread_lock_.unlock();
        if (timed_out) return WAIT_TIMEOUT;
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
      }
      abandoned = ReadMarker() == 1;
      WriteMarker(1);
    } else {
      abandoned = abandoned_;
      abandoned_ = false;
    }
    owner_.store(me, std::memory_order_relaxed);
    count_ = 1;
    owned_mutexes.list.push_back(shared_from_this());
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }

  bool Release() {
    if (owner_.load(std::memory_order_relaxed) != CurrentThreadId()) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    if (--count_ > 0) return true;
    const auto self = shared_from_this();  // the owned list may hold the last reference
    if (fd_ >= 0) {
      WriteMarker(0);
      LockByte(fd_, kOwnerByte, F_UNLCK, false);
    }
    Disown();
    return true;
  }

  // Called by the owning thread as it ends: the next owner gets WAIT_ABANDONED.
  void Abandon() {
    if (owner_.load(std::memory_order_relaxed) != CurrentThreadId()) return;
    count_ = 0;
    if (fd_ >= 0) {
      LockByte(fd_, kOwnerByte, F_UNLCK, false);  // the marker stays set
    } else {
      abandoned_ = true;
    }
    owner_.store(0, std::memory_order_relaxed);
    thread_lock_.unlock();
  }

  // In a forked child: the inherited descriptor shares its locks with the parent, so the child
  // opens its own; no thread of the child owns the mutex.
  void ResetInChild() {
    if (fd_ >= 0) {
      ::close(fd_);
      UnmapMarker(marker_);
      marker_ = nullptr;
      mark_ = WatchMark{};
      fd_ = ::open(lock_file_.c_str(), O_RDWR | O_CLOEXEC);
      if (fd_ >= 0) LockByte(fd_, kPresenceByte, F_RDLCK, false);
      if (struct stat info {}; fd_ >= 0 && ::fstat(fd_, &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
        marker_ = MapMarker(fd_, info.st_size);
      }
    }
    owner_.store(0, std::memory_order_relaxed);
    count_ = 0;
    new (&thread_lock_) std::timed_mutex;  // the parent's state of it means nothing here
  }

  const std::string& lock_file() const { return lock_file_; }
  const WatchMark& mark() const { return mark_; }

 private:
  static int OpenLockFile(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
      std::error_code error;
      fs::create_directories(fs::path(file).parent_path(), error);
      fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    return fd;
  }

  char ReadMarker() const {
    if (marker_) return __atomic_load_n(marker_, __ATOMIC_SEQ_CST);
    char marker = 0;
    return ::pread(fd_, &marker, 1, 0) == 1 ? marker : 0;
  }
  void WriteMarker(char value) {
    if (marker_) {
      __atomic_store_n(marker_, value, __ATOMIC_SEQ_CST);
    } else {
      [[maybe_unused]] const auto written = ::pwrite(fd_, &value, 1, 0);
    }
  }

  void Disown() {
    owner_.store(0, std::memory_order_relaxed);
    auto& list = owned_mutexes.list;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [this](const auto& entry) { return entry.get() == this; });
    if (found != list.end()) list.erase(found);
    thread_lock_.unlock();
  }

  const std::string lock_file_;  // empty for an unnamed mutex
  int fd_ = -1;
  dev_t device_ = 0;  // the lock file's
  ino_t inode_ = 0;
  char* marker_ = nullptr;  // the owner byte, mapped
  WatchMark mark_;          // of the objects folder, taken before the file was opened
  std::timed_mutex thread_lock_;
  std::atomic<std::uint64_t> owner_{0};
  DWORD count_ = 0;         // touched by the owner only
  bool abandoned_ = false;  // unnamed mutexes: left by a thread that ended
};

OwnedMutexes::~OwnedMutexes() {
  const auto left = std::move(list);
  for (const auto& mutex : left) mutex->Abandon();
}

}  // namespace

std::size_t winapi_internal::OwnedNamedMutexCount() {
  return static_cast<std::size_t>(
      std::count_if(owned_mutexes.list.begin(), owned_mutexes.list.end(),
                    [](const auto& mutex) { return !mutex->lock_file().empty(); }));
}

namespace {

// The named mutexes this process has open, by lock file, and the lock files of names it no
// longer has open, kept for their next use.
struct Registry {
  std::mutex mutex;
  std::map<std::string, NamedMutex*> by_file;
  struct IdleFile {
    int fd;
    dev_t device;  // what the file was when it was kept
    ino_t inode;
    char* marker;  // its owner byte, mapped, or null
    WatchMark mark;  // of the objects folder, taken before the file was opened or looked at
    std::uint64_t last_use = 0;

    void Close() const {
      ::close(fd);
      UnmapMarker(marker);
    }
  };
  std::map<std::string, IdleFile> idle_files;
  std::uint64_t uses = 0;

  // Lock files kept at most; beyond that the oldest use is forgotten, one for each new name.
  static constexpr std::size_t kMostIdleFiles = 64;

  // The kept lock file of file when it is still the file of that name, else one with fd -1.
  // Called under the registry's lock.
  IdleFile TakeIdleFile(const std::string& file) {
    const auto found = idle_files.find(file);
    if (found == idle_files.end()) return IdleFile{-1, 0, 0, nullptr, {}};
    IdleFile idle = found->second;
    idle_files.erase(found);
    const std::size_t separator = file.rfind('/');
    if (idle.mark && winapi_internal::ChangeSince(idle.mark, std::string_view(file).substr(
                                                               separator + 1)) ==
                         winapi_internal::WatchedChange::kNone) {
      return idle;
    }
    idle.mark = winapi_internal::WatchFolder(file.substr(0, separator));
    struct stat named {};
    if (::stat(file.c_str(), &named) == 0 && named.st_dev == idle.device &&
        named.st_ino == idle.inode) {
      return idle;
    }
    idle.Close();  // removed or replaced since
    return IdleFile{-1, 0, 0, nullptr, {}};
  }

  // Keeps a lock file that holds no lock for the next use of file. Called under the registry's
  // lock.
  void KeepIdleFile(const std::string& file, IdleFile idle) {
    idle.last_use = ++uses;
    if (const auto slot = idle_files.find(file); slot != idle_files.end()) {
      slot->second.Close();
      slot->second = idle;
      return;
    }
    if (idle_files.size() >= kMostIdleFiles) {
      const auto oldest = std::min_element(
          idle_files.begin(), idle_files.end(),
          [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
      oldest->second.Close();
      idle_files.erase(oldest);
    }
    idle_files.emplace(file, idle);
  }

  static Registry& Instance() {
    static auto* registry = [] {
      auto* made = new Registry;  // outlives the threads' owned lists
      winapi_internal::EnsureChangeWatch();
      pthread_atfork([] { Instance().mutex.lock(); }, [] { Instance().mutex.unlock(); },
                     [] {
                       for (const auto& [file, mutex] : Instance().by_file) mutex->ResetInChild();
                       // Shared with the parent, so their locks would be the parent's.
                       for (const auto& [file, idle] : Instance().idle_files) idle.Close();
                       Instance().idle_files.clear();
                       Instance().mutex.unlock();
                       const auto inherited = std::move(owned_mutexes.list);
                     });
      return made;
    }();
    return *registry;
  }
};

NamedMutex::~NamedMutex() {
  if (lock_file_.empty()) return;
  auto& registry = Registry::Instance();
  std::lock_guard lock(registry.mutex);
  const auto found = registry.by_file.find(lock_file_);
  if (found != registry.by_file.end() && found->second == this) registry.by_file.erase(found);
  if (fd_ < 0) return;
  // No thread owns it now: only the mark of this process's handles is left to take away.
  if (UnlockOwnerAndPresence(fd_)) {
    registry.KeepIdleFile(lock_file_, {fd_, device_, inode_, marker_, mark_});
  } else {
    ::close(fd_);
    UnmapMarker(marker_);
  }
}

class MutexHandle : public winapi_internal::KernelObject {
 public:
  explicit MutexHandle(std::shared_ptr<NamedMutex> mutex) : mutex_(std::move(mutex)) {}
  NamedMutex& mutex() const { return *mutex_; }

 private:
  std::shared_ptr<NamedMutex> mutex_;
};

// objects/ and a hash of the name's UTF-8 form.
constexpr std::size_t kLockFileNameSize = sizeof "objects/0000000000000000.lock" - 1;
void LockFileName(std::u16string_view name, char (&text)[kLockFileNameSize]) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] < 0x80) {
      hash = (hash ^ name[i]) * 1099511628211ull;
      continue;
    }
    char bytes[4];
    const std::size_t count = winapi_internal::EncodeUtf8(name, i, bytes);
    for (std::size_t k = 0; k < count; ++k) {
      hash = (hash ^ static_cast<unsigned char>(bytes[k])) * 1099511628211ull;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::memcpy(text, "objects/0000000000000000.lock", kLockFileNameSize);
  for (int digit = 0; digit < 16; ++digit) text[8 + digit] = kHex[(hash >> (60 - 4 * digit)) & 0xF];
}

// The process's object of name, opened or made; existed tells whether the name was open anywhere.
std::shared_ptr<NamedMutex> OpenNamed(std::u16string_view name, bool& existed) {
  char relative[kLockFileNameSize];
  LockFileName(name, relative);
  const std::string file =
      winapi_internal::MachineFile(std::string_view(relative, sizeof relative));
  auto& registry = Registry::Instance();
  std::unique_lock lock(registry.mutex);
  if (const auto found = registry.by_file.find(file); found != registry.by_file.end()) {
    if (auto mutex = found->second->weak_from_this().lock()) {
      existed = true;
      return mutex;
    }
  }
  auto mutex = std::make_shared<NamedMutex>(file);
  const auto idle = registry.TakeIdleFile(file);
  if (!mutex->Open(idle.fd, idle.device, idle.inode, idle.marker, idle.mark, existed)) {
    lock.unlock();  // the object's destructor takes the registry's lock
    return nullptr;
  }
  registry.by_file[file] = mutex.get();
  return mutex;
}

}  // namespace

// The security attributes are accepted as given: the stand-in machine checks no access rights.
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  const winapi_internal::WatchedCall call;
  const std::u16string_view text = name ? std::u16string_view(name) : std::u16string_view();
  std::u16string_view local = text;  // the name within its namespace
  static constexpr std::u16string_view kPrefixes[] = {u"Global\\", u"Local\\"};
  for (const std::u16string_view prefix : kPrefixes) {
    if (local.starts_with(prefix)) {
      local.remove_prefix(prefix.size());
      break;
    }
  }
  if (local.find(u'\\') != std::u16string_view::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // no such namespace
    return nullptr;
  }
  if (winapi_internal::InjectedFailure("mutex_failures", text)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  bool existed = false;
  std::shared_ptr<NamedMutex> mutex;
  if (text.empty()) {
    mutex = std::make_shared<NamedMutex>(std::string());
  } else {
    mutex = OpenNamed(text, existed);
    if (!mutex) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  if (initial_owner && !existed) mutex->Wait(INFINITE);
  HANDLE handle = winapi_internal::InsertHandle(std::make_shared<MutexHandle>(mutex));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  const auto handle = winapi_internal::FindHandleOf<MutexHandle>(mutex);
  return handle && handle->mutex().Release();
}

DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  const auto handle = winapi_internal::FindHandleOf<MutexHandle>(object);
  if (!handle) return WAIT_FAILED;
  return handle->mutex().Wait(milliseconds);
}
