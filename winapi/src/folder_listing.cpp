#include "folder_listing.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <unordered_map>

#include "change_watch.h"
#include "machine.h"

namespace winapi_internal {
namespace {

// Listings kept at most without notifications; beyond that all are dropped and made again.
constexpr std::size_t kMostListings = 512;

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

// A listing of a folder that nothing watches: trusted while the folder's change time is what it
// was and lay well in the past when it was listed.
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  long long change_time = 0;
  bool settled = false;
  // The names by upper-cased name, each group in the order of the listing.
  std::unordered_map<std::u16string, std::vector<std::string>> by_upper;
};

class Listings {
 public:
  static Listings& Instance() {
    static auto* listings = [] {
      auto* made = new Listings;  // used by static destructors of other libraries
      pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                     [] {
                       new (&Instance().mutex_) std::mutex;
                       Instance().by_folder_.clear();
                     });
      return made;
    }();
    return *listings;
  }

  std::optional<std::vector<std::string>> Find(const std::string& folder, std::u16string_view name,
                                               const struct stat* folder_info) {
    struct stat info {};
    if (!FolderInfo(folder, folder_info, info)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    const Listing* listing = Current(folder, info);
    if (!listing) return std::nullopt;
    const auto found = listing->by_upper.find(UpperName(name));
    return found == listing->by_upper.end() ? std::vector<std::string>() : found->second;
  }

 private:
  // The listing of folder, made again when it may be out of date; null when it cannot be read.
  const Listing* Current(const std::string& folder, const struct stat& info) {
    const auto found = by_folder_.find(folder);
    if (found != by_folder_.end()) {
      const Listing& listing = found->second;
      if (listing.device == info.st_dev && listing.inode == info.st_ino && listing.settled &&
          listing.change_time == Nanoseconds(info.st_ctim)) {
        return &listing;
      }
      by_folder_.erase(found);
    }
    if (by_folder_.size() >= kMostListings) by_folder_.clear();
    Listing listing;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.change_time = Nanoseconds(info.st_ctim);
    listing.settled = ChangeTimeSettled(listing.change_time);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return nullptr;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      auto& names = listing.by_upper[UpperName(FromUtf8(entry_name))];
      if (std::find(names.begin(), names.end(), entry_name) == names.end())
        names.emplace_back(entry_name);
    }
    ::closedir(directory);
    return &by_folder_.insert_or_assign(folder, std::move(listing)).first->second;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, Listing> by_folder_;
};

}  // namespace

std::optional<std::vector<std::string>> NamesWithoutCase(const std::string& folder,
                                                         std::u16string_view name,
                                                         const struct stat* folder_info) {
  bool handled = false;
  auto names = WatchedNamesWithoutCase(folder, name, folder_info, handled);
  if (handled) return names;
  return Listings::Instance().Find(folder, name, folder_info);
}

}  // namespace winapi_internal
