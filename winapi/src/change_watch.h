// The process's one watch of the kernel's change notifications (inotify) for the folders of the
// machine the stand-in keeps something of: identities and contents of files, listings of
// folders, the places of folders.
//
// What the watch vouches for: a folder that has been watched since a mark was taken, together
// with every folder between it and the machine folder, stays in its place until a notification
// says that it (or one of those folders) was removed, renamed or replaced; an entry of such a
// folder stays what it was at the mark until a notification names it. The kernel queues a
// notification before the call that made the change returns, so the queue, read at the start of
// a call, holds every change made before that call began, by any process.
//
// The queue is read at most once per stand-in call that asks (see WatchedCall); where nothing can
// watch a folder (no notifications, the limit of watches reached, a folder outside the machine),
// the marks are empty and callers look at the file system as before.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace winapi_internal {

// A point in the history of a watched folder.
struct WatchMark {
  std::uint64_t folder = 0;  // 0: not watched
  std::uint64_t serial = 0;
  explicit operator bool() const { return folder != 0; }
};

// Watches folder (a host path, without a trailing '/') and every folder between it and the
// machine folder; the mark of now. Take it before looking at what it is to vouch for. Empty when
// the folder cannot be watched (missing, not a folder, outside the machine, no notifications).
// The folder's watch tells of the making, removal and renaming of its entries: what an entry is
// (its file, its type) stays what it was until one names it.
WatchMark WatchFolder(const std::string& folder);
// The mark of a file's folder (file: a host path), with the file's content watched as well: a
// change of the content is told as a change of the file's entry. Empty where that cannot be.
WatchMark WatchContent(const std::string& file);

enum class WatchedChange {
  kNone,     // the folder stayed in place and nothing concerning the entry was told
  kTold,     // a change of the entry, or of everything (the queue overflowed), was told
  kUnknown,  // the folder is no longer watched in its place: look again
};
// What became of the entry name of the mark's folder since the mark.
WatchedChange ChangeSince(const WatchMark& mark, std::string_view name);

// Whether a folder (host path) is watched in its place: it exists as a folder.
bool WatchedFolderInPlace(const std::string& folder);
// The mode of a folder (host path) that is watched in its place: looked at once after the watch
// of its attributes began, then known without a look. Nothing when the folder is not watched.
std::optional<mode_t> WatchedFolderMode(const std::string& folder);

// The file type (S_IFMT bits) of the entry name of folder (host path), when the watch knows it
// without a look: the entry was found so (lstat) after the folder's watch began and nothing
// concerning it was told since, or it is a watched folder in its place. Else nothing, and mark
// gets the mark to take before the look (empty when the folder is not watched).
std::optional<mode_t> KnownEntryType(const std::string& folder, std::string_view name,
                                     WatchMark& mark);
// Notes the mode an entry was found with, by a look taken after mark.
void NoteEntryMode(const WatchMark& mark, std::string_view name, mode_t mode);

// The names in folder (a host path) that equal name without case, from a listing that the
// watch keeps current. folder_info, when given, is the folder's stat, just taken. Nothing, with
// errno set, when the folder cannot be read; handled false when the folder cannot be watched.
std::optional<std::vector<std::string>> WatchedNamesWithoutCase(const std::string& folder,
                                                                std::u16string_view name,
                                                                const struct stat* folder_info,
                                                                bool& handled);

// Makes the watch now: a lock that is held while the watch is asked registers its fork handlers
// after this, so that they take the locks in that order.
void EnsureChangeWatch();

// Within its scope (the outermost one of the thread counts), the notification queue is read
// once: a stand-in call that looks several times sees every change made before it began. Only
// for calls that make no change of their own before their last look.
class WatchedCall {
 public:
  WatchedCall();
  ~WatchedCall();
  WatchedCall(const WatchedCall&) = delete;
  WatchedCall& operator=(const WatchedCall&) = delete;
};

// Within a WatchedCall, code that may make stand-in calls and changes of its own (a module's
// entry point): those are calls of their own, and the queue is read again after it.
class OutsideWatchedCall {
 public:
  OutsideWatchedCall();
  ~OutsideWatchedCall();
  OutsideWatchedCall(const OutsideWatchedCall&) = delete;
  OutsideWatchedCall& operator=(const OutsideWatchedCall&) = delete;

 private:
  unsigned depth_;
};

}  // namespace winapi_internal
