#include "folder_listing.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_map>

#include "machine.h"

namespace winapi_internal {
namespace {

// Listings kept at most; beyond that all are dropped and made again as they are needed.
constexpr std::size_t kMostListings = 512;
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;             // the notification watch; -1: trusted on the change time
  long long change_time = 0;  // without a watch: the folder's change time when listed
  bool settled = false;       // without a watch: whether that time lay well in the past
  // The names by upper-cased name, each group in the order of the listing.
  std::unordered_map<std::u16string, std::vector<std::string>> by_upper;

  void Add(std::string name) {
    auto& names = by_upper[UpperName(FromUtf8(name))];
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  void Remove(const std::string& name) {
    const auto found = by_upper.find(UpperName(FromUtf8(name)));
    if (found == by_upper.end()) return;
    auto& names = found->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.empty()) by_upper.erase(found);
  }
};

class Listings {
 public:
  static Listings& Instance() {
    static auto* listings = [] {
      auto* made = new Listings;  // used by static destructors of other libraries
      pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                     [] { Instance().ResetInChild(); });
      return made;
    }();
    return *listings;
  }

  std::optional<std::vector<std::string>> Find(const std::string& folder, std::u16string_view name,
                                               const struct stat* folder_info) {
    struct stat info {};
    if (folder_info) {
      info = *folder_info;
    } else if (::stat(folder.c_str(), &info) != 0) {
      return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    Drain();
    Listing* listing = Current(folder, info);
    if (!listing) return std::nullopt;
    const auto found = listing->by_upper.find(UpperName(name));
    return found == listing->by_upper.end() ? std::vector<std::string>() : found->second;
  }

 private:
  // The listing of folder, made again when it may be out of date; null when it cannot be read.
  Listing* Current(const std::string& folder, const struct stat& info) {
    const auto found = by_folder_.find(folder);
    if (found != by_folder_.end()) {
      const Listing& listing = found->second;
      const bool same = listing.device == info.st_dev && listing.inode == info.st_ino;
      if (same && (listing.watch >= 0 ||
                   (listing.settled && listing.change_time == Nanoseconds(info.st_ctim)))) {
        return &found->second;
      }
      Forget(found);
    }
    if (by_folder_.size() >= kMostListings) ForgetAll();
    Listing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    // The watch first, so that no change after the listing goes unseen.
    if (Notifications() >= 0)
      listing.watch = ::inotify_add_watch(notify_fd_, folder.c_str(), kWatchedEvents);
    if (listing.watch < 0) {
      listing.change_time = Nanoseconds(info.st_ctim);
      listing.settled = ChangeTimeSettled(listing.change_time);
    }
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
      const int error = errno;
      if (listing.watch >= 0) ReleaseWatch(listing.watch, folder);
      errno = error;
      return nullptr;
    }
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name != "." && entry_name != "..") listing.Add(std::string(entry_name));
    }
    ::closedir(directory);
    if (listing.watch >= 0) folders_of_watch_[listing.watch].push_back(folder);
    return &by_folder_.insert_or_assign(folder, std::move(listing)).first->second;
  }

  int Notifications() {
    if (notify_fd_ == -1) {
      notify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (notify_fd_ < 0) notify_fd_ = -2;  // none to be had: change times only
    }
    return notify_fd_;
  }

  // Applies every change notified since the last look.
  void Drain() {
    if (notify_fd_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t size = ::read(notify_fd_, buffer, sizeof buffer);
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) return;
      for (ssize_t offset = 0; offset < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        Apply(*event);
      }
    }
  }

  void Apply(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      ForgetAll();
      return;
    }
    const auto watched = folders_of_watch_.find(event.wd);
    if (watched == folders_of_watch_.end()) return;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      const std::vector<std::string> folders = watched->second;
      for (const std::string& folder : folders) {
        if (const auto found = by_folder_.find(folder); found != by_folder_.end()) Forget(found);
      }
      return;
    }
    const std::string name = event.len ? std::string(event.name) : std::string();
    if (name.empty()) return;
    for (const std::string& folder : watched->second) {
      const auto found = by_folder_.find(folder);
      if (found == by_folder_.end()) continue;
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) found->second.Add(name);
      if (event.mask & (IN_DELETE | IN_MOVED_FROM)) found->second.Remove(name);
    }
  }

  void ReleaseWatch(int watch, const std::string& folder) {
    const auto watched = folders_of_watch_.find(watch);
    if (watched != folders_of_watch_.end()) {
      auto& folders = watched->second;
      folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
      if (!folders.empty()) return;  // the same folder by another path
      folders_of_watch_.erase(watched);
    }
    if (notify_fd_ >= 0) ::inotify_rm_watch(notify_fd_, watch);
  }

  void Forget(std::unordered_map<std::string, Listing>::iterator found) {
    if (found->second.watch >= 0) ReleaseWatch(found->second.watch, found->first);
    by_folder_.erase(found);
  }

  void ForgetAll() {
    while (!by_folder_.empty()) Forget(by_folder_.begin());
  }

  // In a forked child: the inherited notifications are shared with the parent, so the child
  // starts again with its own.
  void ResetInChild() {
    new (&mutex_) std::mutex;
    if (notify_fd_ >= 0) ::close(notify_fd_);
    notify_fd_ = -1;
    by_folder_.clear();
    folders_of_watch_.clear();
  }

  std::mutex mutex_;
  int notify_fd_ = -1;  // -1: not yet opened, -2: none to be had
  std::unordered_map<std::string, Listing> by_folder_;
  std::unordered_map<int, std::vector<std::string>> folders_of_watch_;
};

}  // namespace

std::optional<std::vector<std::string>> NamesWithoutCase(const std::string& folder,
                                                         std::u16string_view name,
                                                         const struct stat* folder_info) {
  return Listings::Instance().Find(folder, name, folder_info);
}

}  // namespace winapi_internal
