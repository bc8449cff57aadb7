#include "change_watch.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "machine.h"

namespace winapi_internal {
namespace {

// Folders watched at most; beyond that all are forgotten and watched again as they are needed.
constexpr std::size_t kMostFolders = 512;
// Entries of one folder whose last change is kept at most; beyond that the folder's history
// before then counts as changed.
constexpr std::size_t kMostEntries = 4096;
// Files whose content is watched at most.
constexpr std::size_t kMostFiles = 256;
// A folder is watched for its entries only: a watch of what happens to the files in it would
// cost every read and write of them, by any process.
constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                        IN_DONT_FOLLOW;
// The attributes of its entries, added where the mode of a folder in it is asked for.
constexpr std::uint32_t kEntryAttributes = IN_ATTRIB;
// A file whose content is kept is watched itself for its changes.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_DONT_FOLLOW;
// Watches only ever add events, as two paths may lead to one folder or file.
constexpr std::uint32_t kAdded = IN_MASK_ADD;
constexpr std::uint32_t kEntryReplaced = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// The thread's outermost WatchedCall, and whether the queue was read within it.
thread_local unsigned call_depth = 0;
thread_local bool call_drained = false;

// Looks names up without making a string of them.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};
template <typename Value>
using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct Entry {
  std::uint64_t told = 0;  // serial of the last notification that named it
  mode_t mode = 0;         // as looked at since then; 0: not known
};

// The names of a folder by upper-cased name, each group in the order of the listing.
struct Listing {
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

struct Folder {
  std::uint64_t id = 0;
  std::string path;
  int watch = -1;
  // Watched in its place: the machine folder, or a folder whose parent is.
  bool chained = false;
  Folder* parent = nullptr;
  std::string name_in_parent;
  ByName<Folder*> children;  // chained folders below it, by name
  dev_t device = 0;  // unchained folders: what was watched, checked against a look each time
  ino_t inode = 0;
  mode_t mode = 0;                // 0: not known
  bool entry_attributes = false;  // whether the attributes of its entries are watched
  ByName<int> file_watches;       // of the entries whose content is watched
  std::uint64_t forgotten = 0;  // entries told before this serial are no longer known
  ByName<Entry> entries;
  std::unique_ptr<Listing> listing;
};

class ChangeWatch {
 public:
  static ChangeWatch& Instance() {
    static auto* watch = [] {
      auto* made = new ChangeWatch;  // used by static destructors of other libraries
      pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                     [] { Instance().ResetInChild(); });
      return made;
    }();
    return *watch;
  }

  WatchMark Watch(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::lock_guard lock(mutex_);
    DrainForCall();
    int error = 0;
    const Folder* watched = Chained(folder, error);
    return watched ? WatchMark{watched->id, serial_} : WatchMark{};
  }

  WatchMark WatchContent(std::string folder, std::string_view name) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::lock_guard lock(mutex_);
    DrainForCall();
    int error = 0;
    Folder* watched = Chained(folder, error);
    if (!watched) return WatchMark{};
    if (watched->file_watches.find(name) == watched->file_watches.end()) {
      if (file_count_ >= kMostFiles) return WatchMark{};
      const std::string file = folder + "/" + std::string(name);
      const int watch = ::inotify_add_watch(fd_, file.c_str(), kFileEvents | kAdded);
      // A missing file: its making is told by the folder. A folder has no content to watch.
      if (watch < 0 && errno != ENOENT) return WatchMark{};
      if (watch >= 0 && by_watch_.count(watch)) return WatchMark{};
      if (watch >= 0) {
        watched->file_watches.emplace(std::string(name), watch);
        files_[watch].emplace_back(watched->id, std::string(name));
        ++file_count_;
      }
    }
    return WatchMark{watched->id, serial_};
  }

  bool InPlace(const std::string& path) {
    const std::lock_guard lock(mutex_);
    DrainForCall();
    const auto found = by_path_.find(path);
    return found != by_path_.end() && found->second->chained;
  }

  WatchedChange Since(const WatchMark& mark, std::string_view name) {
    const std::lock_guard lock(mutex_);
    DrainForCall();
    const auto found = by_id_.find(mark.folder);
    if (found == by_id_.end()) {
      return mark.serial < overflowed_ ? WatchedChange::kTold : WatchedChange::kUnknown;
    }
    const Folder& folder = *found->second;
    if (mark.serial < folder.forgotten) return WatchedChange::kTold;
    const auto entry = folder.entries.find(name);
    return entry != folder.entries.end() && entry->second.told > mark.serial
               ? WatchedChange::kTold
               : WatchedChange::kNone;
  }

  std::optional<mode_t> FolderMode(const std::string& path) {
    const std::lock_guard lock(mutex_);
    DrainForCall();
    const auto found = by_path_.find(path);
    if (found == by_path_.end() || !found->second->chained) return std::nullopt;
    Folder* folder = found->second;
    Folder* parent = folder->parent;
    if (!parent) return std::nullopt;  // nothing tells of the machine folder's own attributes
    if (!parent->entry_attributes) {
      const int watch =
          ::inotify_add_watch(fd_, parent->path.c_str(), kFolderEvents | kEntryAttributes | kAdded);
      if (watch != parent->watch) {
        // Another folder is in the parent's place now: the notifications will tell.
        if (watch >= 0 && by_watch_.find(watch) == by_watch_.end()) {
          ::inotify_rm_watch(fd_, watch);
        }
        return std::nullopt;
      }
      parent->entry_attributes = true;
      folder->mode = 0;
    }
    if (folder->mode == 0) {
      // Looked at once the watch is in place: any later change of it is told.
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
      folder->mode = info.st_mode;
    }
    return folder->mode;
  }

  std::optional<mode_t> EntryType(const std::string& path, std::string_view name,
                                  WatchMark& mark) {
    mark = WatchMark{};
    const std::lock_guard lock(mutex_);
    DrainForCall();
    const auto found = by_path_.find(path);
    if (found == by_path_.end() || !found->second->chained) return std::nullopt;
    const Folder& folder = *found->second;
    if (folder.children.find(name) != folder.children.end()) return S_IFDIR;
    const auto entry = folder.entries.find(name);
    if (entry != folder.entries.end() && entry->second.mode != 0) return entry->second.mode;
    mark = WatchMark{folder.id, serial_};
    return std::nullopt;
  }

  void NoteMode(const WatchMark& mark, std::string_view name, mode_t mode) {
    const std::lock_guard lock(mutex_);
    const auto found = by_id_.find(mark.folder);
    if (found == by_id_.end() || mark.serial < found->second->forgotten) return;
    Folder& folder = *found->second;
    Entry& entry = EntryOf(folder, std::string(name));
    // The type only: the permissions of a file may change through another of its names.
    if (entry.told <= mark.serial) entry.mode = mode & S_IFMT;
  }

  std::optional<std::vector<std::string>> Names(const std::string& path, std::u16string_view name,
                                                const struct stat* folder_info, bool& handled) {
    handled = true;
    if (folder_info && !S_ISDIR(folder_info->st_mode)) {
      errno = ENOTDIR;
      return std::nullopt;
    }
    const std::lock_guard lock(mutex_);
    DrainForCall();
    int error = 0;
    Folder* folder = Chained(path, error);
    if (!folder && error == ENOENT && !folder_info) {
      errno = ENOENT;  // as a look would have found
      return std::nullopt;
    }
    if (!folder) {
      // Outside the machine: a watch of its own, trusted while a look finds the same folder.
      struct stat info {};
      if (!FolderInfo(path, folder_info, info)) return std::nullopt;
      folder = Unchained(path, info);
      if (!folder) {
        handled = false;
        return std::nullopt;
      }
    }
    if (!folder->listing) {
      auto listing = std::make_unique<Listing>();
      DIR* directory = ::opendir(path.c_str());
      if (!directory) {
        const int error = errno;
        if (!folder->chained) Forget(folder);
        errno = error;
        return std::nullopt;
      }
      while (const dirent* entry = ::readdir(directory)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") listing->Add(std::string(entry_name));
      }
      ::closedir(directory);
      folder->listing = std::move(listing);
    }
    const auto found = folder->listing->by_upper.find(UpperName(name));
    return found == folder->listing->by_upper.end() ? std::vector<std::string>() : found->second;
  }

 private:
  int Notifications() {
    if (fd_ == -1) {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) fd_ = -2;  // none to be had
    }
    return fd_;
  }

  // The chained folder of path, watched now when it is not yet; null when it cannot be, with
  // error the failed watch's errno (0 when none was tried).
  Folder* Chained(const std::string& path, int& error) {
    error = 0;
    if (const auto found = by_path_.find(path); found != by_path_.end()) {
      if (found->second->chained) return found->second;
      Forget(found->second);  // watched before from outside the machine
    }
    std::string root = MachineFolderText();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (path != root && (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
                         path[root.size()] != '/')) {
      return nullptr;
    }
    if (by_path_.size() >= kMostFolders) ForgetAll();
    return Add(path, root, error);
  }

  // Watches path and the folders between it and root, each before the one below it, so that no
  // replacement goes unseen.
  Folder* Add(const std::string& path, const std::string& root, int& error) {
    if (const auto found = by_path_.find(path); found != by_path_.end()) {
      return found->second->chained ? found->second : nullptr;
    }
    Folder* parent = nullptr;
    std::string name;
    if (path != root) {
      const std::size_t separator = path.rfind('/');
      parent = Add(path.substr(0, separator), root, error);
      if (!parent) return nullptr;
      name = path.substr(separator + 1);
      if (name.empty()) return nullptr;
    }
    if (Notifications() < 0) return nullptr;
    const int watch = ::inotify_add_watch(fd_, path.c_str(), kFolderEvents | kAdded);
    if (watch < 0) {
      error = errno;
      return nullptr;
    }
    Folder* folder = Insert(path, watch);
    folder->chained = true;
    folder->parent = parent;
    folder->name_in_parent = name;
    if (parent) parent->children[name] = folder;
    return folder;
  }

  Folder* Unchained(const std::string& path, const struct stat& info) {
    if (const auto found = by_path_.find(path); found != by_path_.end()) {
      Folder* folder = found->second;
      if (folder->device == info.st_dev && folder->inode == info.st_ino) return folder;
      Forget(folder);
    }
    if (by_path_.size() >= kMostFolders) ForgetAll();
    if (Notifications() < 0) return nullptr;
    const int watch = ::inotify_add_watch(fd_, path.c_str(), kFolderEvents | kAdded);
    if (watch < 0) return nullptr;
    Folder* folder = Insert(path, watch);
    folder->device = info.st_dev;
    folder->inode = info.st_ino;
    return folder;
  }

  Folder* Insert(const std::string& path, int watch) {
    // A folder read as a file before: what it was watched for as a file counts as changed.
    if (const auto file = files_.find(watch); file != files_.end()) {
      const auto names = file->second;
      for (const auto& [id, name] : names) {
        const auto found = by_id_.find(id);
        if (found == by_id_.end()) continue;
        EntryOf(*found->second, name).told = ++serial_;
        found->second->file_watches.erase(name);
        --file_count_;
      }
      files_.erase(watch);
    }
    auto made = std::make_unique<Folder>();
    made->id = ++last_id_;
    made->path = path;
    made->watch = watch;
    Folder* folder = made.get();
    by_id_.emplace(folder->id, std::move(made));
    by_path_[path] = folder;
    by_watch_[watch].push_back(folder);
    return folder;
  }

  // Stops watching the content of the entry name of folder (its file was replaced or is gone).
  void ForgetFile(Folder& folder, std::string_view name) {
    const auto found = folder.file_watches.find(name);
    if (found == folder.file_watches.end()) return;
    const int watch = found->second;
    const auto watched = files_.find(watch);
    if (watched != files_.end()) {
      auto& names = watched->second;
      names.erase(std::remove_if(names.begin(), names.end(),
                                 [&](const auto& entry) {
                                   return entry.first == folder.id && entry.second == name;
                                 }),
                  names.end());
      if (names.empty()) {
        files_.erase(watched);
        if (fd_ >= 0) ::inotify_rm_watch(fd_, watch);
      }
    }
    folder.file_watches.erase(found);
    --file_count_;
  }

  // Forgets folder and every chained folder below it.
  void Forget(Folder* folder) {
    while (!folder->children.empty()) Forget(folder->children.begin()->second);
    while (!folder->file_watches.empty()) {
      ForgetFile(*folder, std::string(folder->file_watches.begin()->first));
    }
    if (folder->parent) folder->parent->children.erase(folder->name_in_parent);
    by_path_.erase(folder->path);
    const auto watched = by_watch_.find(folder->watch);
    if (watched != by_watch_.end()) {
      auto& folders = watched->second;
      folders.erase(std::remove(folders.begin(), folders.end(), folder), folders.end());
      if (folders.empty()) {
        by_watch_.erase(watched);
        if (fd_ >= 0) ::inotify_rm_watch(fd_, folder->watch);
      }
    }
    by_id_.erase(folder->id);
  }

  void ForgetAll() {
    while (!by_id_.empty()) {
      Folder* folder = by_id_.begin()->second.get();
      while (folder->parent) folder = folder->parent;
      Forget(folder);
    }
  }

  Entry& EntryOf(Folder& folder, const std::string& name) {
    if (folder.entries.size() >= kMostEntries && !folder.entries.count(name)) {
      folder.entries.clear();
      folder.forgotten = serial_;
    }
    return folder.entries[name];
  }

  void DrainForCall() {
    if (call_depth > 0 && call_drained) return;
    Drain();
    if (call_depth > 0) call_drained = true;
  }

  // Applies every notification queued since the last read.
  void Drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t size = ::read(fd_, buffer, sizeof buffer);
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
    ++serial_;
    if (event.mask & IN_Q_OVERFLOW) {
      overflowed_ = serial_;
      ForgetAll();
      return;
    }
    if (const auto file = files_.find(event.wd); file != files_.end()) {
      // The content of a file: a change of each entry it is.
      const auto names = file->second;
      for (const auto& [id, name] : names) {
        const auto found = by_id_.find(id);
        if (found == by_id_.end()) continue;
        EntryOf(*found->second, name).told = serial_;
        if (event.mask & IN_IGNORED) ForgetFile(*found->second, name);  // the file is gone
      }
      return;
    }
    const auto watched = by_watch_.find(event.wd);
    if (watched == by_watch_.end()) return;
    std::vector<std::uint64_t> ids;
    for (const Folder* folder : watched->second) ids.push_back(folder->id);
    for (const std::uint64_t id : ids) {
      const auto found = by_id_.find(id);
      if (found == by_id_.end()) continue;
      Folder& folder = *found->second;
      if (event.mask & kFolderGone) {
        Forget(&folder);
        continue;
      }
      if (event.len == 0 || event.name[0] == '\0') {
        folder.mode = 0;  // the folder's own attributes
        continue;
      }
      const std::string name(event.name);
      Entry& entry = EntryOf(folder, name);
      entry.told = serial_;
      if (event.mask & kEntryReplaced) {
        entry.mode = 0;
        ForgetFile(folder, name);
      }
      if (folder.listing) {
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) folder.listing->Add(name);
        if (event.mask & (IN_DELETE | IN_MOVED_FROM)) folder.listing->Remove(name);
      }
      const auto child = folder.children.find(name);
      if (child == folder.children.end()) continue;
      if (event.mask & kEntryReplaced) {
        Forget(child->second);
      } else if (event.mask & IN_ATTRIB) {
        child->second->mode = 0;
      }
    }
  }

  // In a forked child: the inherited queue is shared with the parent, so the child starts again
  // with its own.
  void ResetInChild() {
    new (&mutex_) std::mutex;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    by_path_.clear();
    by_watch_.clear();
    by_id_.clear();
    files_.clear();
    file_count_ = 0;
    call_drained = false;
  }

  std::mutex mutex_;
  int fd_ = -1;               // -1: not yet opened, -2: none to be had
  std::uint64_t serial_ = 0;  // of the last notification read
  std::uint64_t overflowed_ = 0;
  std::uint64_t last_id_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<Folder>> by_id_;
  ByName<Folder*> by_path_;
  std::unordered_map<int, std::vector<Folder*>> by_watch_;
  // The entries (folder and name) of each watched file: one file may have several names.
  std::unordered_map<int, std::vector<std::pair<std::uint64_t, std::string>>> files_;
  std::size_t file_count_ = 0;  // entries whose content is watched
};

}  // namespace

WatchMark WatchFolder(const std::string& folder) {
  return ChangeWatch::Instance().Watch(folder);
}

WatchMark WatchContent(const std::string& file) {
  const std::size_t separator = file.rfind('/');
  if (separator == std::string::npos || separator == 0) return WatchMark{};
  return ChangeWatch::Instance().WatchContent(file.substr(0, separator),
                                               std::string_view(file).substr(separator + 1));
}

WatchedChange ChangeSince(const WatchMark& mark, std::string_view name) {
  if (!mark) return WatchedChange::kUnknown;
  return ChangeWatch::Instance().Since(mark, name);
}

bool WatchedFolderInPlace(const std::string& folder) {
  return ChangeWatch::Instance().InPlace(folder);
}

std::optional<mode_t> WatchedFolderMode(const std::string& folder) {
  return ChangeWatch::Instance().FolderMode(folder);
}

std::optional<mode_t> KnownEntryType(const std::string& folder, std::string_view name,
                                     WatchMark& mark) {
  return ChangeWatch::Instance().EntryType(folder, name, mark);
}

void NoteEntryMode(const WatchMark& mark, std::string_view name, mode_t mode) {
  if (mark && mode != 0) ChangeWatch::Instance().NoteMode(mark, name, mode);
}

std::optional<std::vector<std::string>> WatchedNamesWithoutCase(const std::string& folder,
                                                                std::u16string_view name,
                                                                const struct stat* folder_info,
                                                                bool& handled) {
  return ChangeWatch::Instance().Names(folder, name, folder_info, handled);
}

void EnsureChangeWatch() { ChangeWatch::Instance(); }

WatchedCall::WatchedCall() {
  if (call_depth++ == 0) call_drained = false;
}

WatchedCall::~WatchedCall() { --call_depth; }

OutsideWatchedCall::OutsideWatchedCall() : depth_(call_depth) {
  call_depth = 0;
  call_drained = false;
}

OutsideWatchedCall::~OutsideWatchedCall() {
  call_depth = depth_;
  call_drained = false;
}

}  // namespace winapi_internal
