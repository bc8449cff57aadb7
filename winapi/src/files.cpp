// Files, folders and directory listings on drive C: of the machine folder.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_security.h"
#include "file_shares.h"
#include "change_watch.h"
#include "folder_listing.h"
#include "handles.h"
#include "machine.h"
#include "tokens.h"

namespace {
namespace fs = std::filesystem;
using winapi_internal::FromUtf8;
using winapi_internal::MatchesSpec;
using winapi_internal::UpperName;

constexpr LONGLONG kUnixEpoch = 116444736000000000LL;  // 1970-01-01 as a FILETIME
constexpr LONGLONG kTicksPerSecond = 10000000LL;

DWORD ErrorOf(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    default:
      return ERROR_GEN_FAILURE;
  }
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// The owner of a file is the SID of the user who created it, kept in an extended attribute of
// the host file, so it goes with the file until the file is deleted.
constexpr char kOwnerAttribute[] = "user.faxapi.owner";

void RecordOwner(int fd) {
  const std::vector<BYTE> sid = winapi_internal::CurrentUserSid();
  ::fsetxattr(fd, kOwnerAttribute, sid.data(), sid.size(), 0);
}

// The host path of a Windows path; ERROR_PATH_NOT_FOUND when there is none.
// entry, when given: as MapPathText gives it (the entry's lstat when the path exists as written);
// missing, when given: whether the mapping found a component of the path in no case, so that
// nothing is there.
std::optional<std::string> HostPath(LPCWSTR path, struct stat* entry = nullptr,
                                    bool* missing = nullptr) {
  if (entry) entry->st_mode = 0;
  if (missing) *missing = false;
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  auto host = winapi_internal::MapPathText(path, entry, nullptr, missing);
  if (!host) SetLastError(ERROR_PATH_NOT_FOUND);
  return host;
}

// The folder of a host path ("/" for an entry of the root).
std::string ParentOf(const std::string& host) {
  const std::size_t separator = host.find_last_of('/');
  if (separator == std::string::npos) return std::string();
  return separator == 0 ? std::string("/") : host.substr(0, separator);
}

std::string Child(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool IsDirectory(const std::string& host) {
  struct stat info {};
  return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mode of the entry's folder (its stat's): known to the change watch while it watches the
// folder in its place, else looked at; nothing when there is no such entry.
std::optional<mode_t> FolderModeOf(const std::string& host) {
  const std::string folder = ParentOf(host);
  if (const auto mode = winapi_internal::WatchedFolderMode(folder)) return mode;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode;
}

// Whether the entry's folder is closed to changes for every account. The machine keeps access
// rights as mode bits, and they bind every process, also one that runs as the host's root.
bool FolderIsReadOnly(const std::string& host) {
  const auto mode = FolderModeOf(host);
  return mode && !(*mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool FolderExists(const std::string& host) {
  if (winapi_internal::WatchedFolderInPlace(ParentOf(host))) return true;
  const auto mode = FolderModeOf(host);
  return mode && S_ISDIR(*mode);
}

// A missing entry: ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
DWORD MissingError(const std::string& host) {
  return FolderExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD OpenError(const std::string& host, int error) {
  return error == ENOENT ? MissingError(host) : ErrorOf(error);
}

FILETIME ToFileTime(const timespec& time) {
  const LONGLONG ticks = kUnixEpoch + time.tv_sec * kTicksPerSecond + time.tv_nsec / 100;
  return FILETIME{static_cast<DWORD>(ticks),
                  static_cast<DWORD>(static_cast<ULONGLONG>(ticks) >> 32)};
}

LONGLONG Ticks(const FILETIME& time) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime);
}

timespec ToTimespec(const FILETIME& time) {
  const LONGLONG since_epoch = Ticks(time) - kUnixEpoch;
  LONGLONG seconds = since_epoch / kTicksPerSecond;
  LONGLONG rest = since_epoch % kTicksPerSecond;
  if (rest < 0) {
    --seconds;
    rest += kTicksPerSecond;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

// Forks of this process so far, counted in the parent and the child: a forked process shares the
// open files' pointers with its parent.
unsigned Forks() {
  static std::atomic<unsigned> forks{0};
  static const bool counted = [] {
    const auto count = [] { forks.fetch_add(1, std::memory_order_relaxed); };
    return ::pthread_atfork(nullptr, count, count) == 0;
  }();
  // Uncounted, no two answers are equal, so no pointer is taken to be at the start.
  return counted ? forks.load(std::memory_order_relaxed) : ~0u - forks.fetch_add(1);
}

class FileObject : public winapi_internal::KernelObject {
 public:
  FileObject(int fd, DWORD access, std::u16string path, bool regular,
             winapi_internal::ShareClaim share)
      : fd_(fd),
        access_(access),
        path_(std::move(path)),
        regular_(regular),
        share_(std::move(share)) {}
  ~FileObject() override { ::close(fd_); }
  int fd() const { return fd_; }
  // Whether the file pointer is still where the open left it (the start): no call of this
  // process moved it, and no fork since the open let another process share it.
  bool at_start() const {
    return at_start_.load(std::memory_order_relaxed) && forks_at_open_ == Forks();
  }
  void set_at_start(bool at_start) { at_start_.store(at_start, std::memory_order_relaxed); }
  bool readable() const { return access_ & (GENERIC_READ | GENERIC_ALL); }
  bool writable() const { return access_ & (GENERIC_WRITE | GENERIC_ALL); }
  bool may_set_times() const { return writable() || (access_ & FILE_WRITE_ATTRIBUTES); }
  // The Windows path it was opened by.
  const std::u16string& path() const { return path_; }
  // A regular file, whose short read means its end.
  bool regular() const { return regular_; }

 private:
  int fd_;
  DWORD access_;
  std::u16string path_;
  bool regular_;
  winapi_internal::ShareClaim share_;
  std::atomic<bool> at_start_{true};
  const unsigned forks_at_open_ = Forks();
};

class FindObject : public winapi_internal::KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}
  bool ClosedByCloseHandle() const override { return false; }
  bool Next(WIN32_FIND_DATAW& data) {
    if (next_ >= entries_.size()) return false;
    data = entries_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAW> entries_;
  std::size_t next_ = 0;
};

bool FindData(const std::string& host, std::u16string_view name, WIN32_FIND_DATAW& data) {
  struct stat link {};
  if (::lstat(host.c_str(), &link) != 0) return false;
  struct stat info = link;
  const bool symbolic = S_ISLNK(link.st_mode);
  if (symbolic && ::stat(host.c_str(), &info) != 0) info = link;  // a dangling link: a file
  data = WIN32_FIND_DATAW{};
  data.dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(info.st_mode & S_IWUSR)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (symbolic) {
    data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    data.dwReserved0 = IO_REPARSE_TAG_SYMLINK;
  }
  // Linux keeps no creation time that can be set: the last-write time stands for it.
  data.ftCreationTime = ToFileTime(info.st_mtim);
  data.ftLastAccessTime = ToFileTime(info.st_atim);
  data.ftLastWriteTime = ToFileTime(info.st_mtim);
  if (!S_ISDIR(info.st_mode)) {
    const auto size = static_cast<ULONGLONG>(info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
  }
  const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
  std::copy_n(name.begin(), length, data.cFileName);
  return true;
}

// days since 1970-01-01 of a date of the proleptic Gregorian calendar
LONGLONG DaysFromCivil(LONGLONG year, unsigned month, unsigned day) {
  year -= month <= 2;
  const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<LONGLONG>(day_of_era) - 719468;
}

void CivilFromDays(LONGLONG days, LONGLONG& year, unsigned& month, unsigned& day) {
  days += 719468;
  const LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<LONGLONG>(year_of_era) + era * 400 + (month <= 2);
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

const LONGLONG kDays1601 = DaysFromCivil(1601, 1, 1);

std::atomic<int> changes_until_end{0};

// Counts one change of a file; true when the process is to end at it.
bool EndsProcessAtThisChange() {
  int left = changes_until_end.load();
  while (left > 0 && !changes_until_end.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

[[noreturn]] void EndProcess() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

}  // namespace

void winapi_internal::EndProcessAtFileChange(int step) { changes_until_end = step > 0 ? step : 0; }

HANDLE WINAPI CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                          LPSECURITY_ATTRIBUTES security_attributes, DWORD creation_disposition,
                          DWORD, HANDLE) {
  const winapi_internal::WatchedCall call;
  if (!file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Mapped only when needed: an existing file that opens as written is the one mapping finds.
  auto host = winapi_internal::WrittenPathText(file_name);
  if (!host) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // As on Windows, the descriptor applies only to a file that the call creates.
  std::optional<unsigned> descriptor_mode;
  if (security_attributes) {
    descriptor_mode = winapi_internal::FileModeOf(security_attributes->lpSecurityDescriptor);
  }
  const mode_t create_mode = descriptor_mode.value_or(0666);
  const bool read = desired_access & (GENERIC_READ | GENERIC_ALL);
  const bool write = desired_access & (GENERIC_WRITE | GENERIC_ALL);
  if (write && EndsProcessAtThisChange()) EndProcess();
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (creation_disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
    case OPEN_EXISTING:
      break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (creation_disposition == CREATE_NEW || creation_disposition == CREATE_ALWAYS ||
      creation_disposition == OPEN_ALWAYS) {
    host = HostPath(file_name);  // a file of the name in another case is the one opened
    if (!host) return INVALID_HANDLE_VALUE;
  }
  bool existed = false;
  int fd = -1;
  if (creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS) {
    // Made anew, or else opened as it is: the two tries tell whether it existed.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
      fd = ::open(host->c_str(), flags | O_CREAT | O_EXCL, create_mode);
      if (fd >= 0 || errno != EEXIST) break;
      fd = ::open(host->c_str(), flags);
      existed = fd >= 0;
      if (fd < 0 && errno != ENOENT) break;
    }
  } else if (creation_disposition == CREATE_NEW) {
    fd = ::open(host->c_str(), flags, create_mode);
  } else {
    fd = ::open(host->c_str(), flags);
    if (fd < 0) {
      // Another case of the name, or of a folder on the way, may be there.
      const int error = errno;
      const auto mapped = HostPath(file_name);
      if (!mapped) return INVALID_HANDLE_VALUE;
      if (*mapped != *host) {
        host = mapped;
        fd = ::open(host->c_str(), flags);
      } else {
        errno = error;
      }
    }
  }
  if (fd < 0) {
    // A folder is not opened as a file, whatever the disposition.
    // A missing entry is no folder.
    const int error = errno;
    SetLastError(error != ENOENT && IsDirectory(*host) ? ERROR_ACCESS_DENIED
                                                       : OpenError(*host, error));
    return INVALID_HANDLE_VALUE;
  }
  // The descriptor's bits exactly, whatever the process's file-creation mask.
  const bool created =
      creation_disposition == CREATE_NEW ||
      ((creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS) && !existed);
  if (descriptor_mode.has_value() && created) ::fchmod(fd, create_mode);
  if (created) RecordOwner(fd);
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (known && S_ISDIR(info.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // The share modes are checked before an existing file is cut short.
  winapi_internal::ShareClaim share;
  if (known && !share.Claim(info, desired_access, share_mode)) {
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  const bool truncate = creation_disposition == TRUNCATE_EXISTING ||
                        (creation_disposition == CREATE_ALWAYS && existed);
  if (truncate && (write ? ::ftruncate(fd, 0) : ::truncate(host->c_str(), 0)) != 0) {
    const int error = errno;
    ::close(fd);
    SetLastError(ErrorOf(error));
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = winapi_internal::InsertHandle(
      std::make_shared<FileObject>(fd, desired_access, std::u16string(file_name),
                                   known && S_ISREG(info.st_mode), std::move(share)));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
                     LPOVERLAPPED overlapped) {
  if (bytes_read) *bytes_read = 0;
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytes_to_read)) return Fail(ERROR_INVALID_PARAMETER);
  if (!object->readable()) return Fail(ERROR_ACCESS_DENIED);
  object->set_at_start(false);
  DWORD done = 0;
  while (done < bytes_to_read) {
    const ssize_t count =
        ::read(object->fd(), static_cast<char*>(buffer) + done, bytes_to_read - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      if (bytes_read) *bytes_read = done;
      return Fail(ErrorOf(errno));
    }
    if (count == 0) break;  // end of file: success with what was read
    done += static_cast<DWORD>(count);
    if (object->regular() && done < bytes_to_read) break;  // the same end, without a look
  }
  if (bytes_read) *bytes_read = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
                      LPOVERLAPPED overlapped) {
  if (bytes_written) *bytes_written = 0;
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytes_to_write)) return Fail(ERROR_INVALID_PARAMETER);
  if (!object->writable()) return Fail(ERROR_ACCESS_DENIED);
  // Injected: a full disk takes nothing, or (a short write) the first half only.
  if (winapi_internal::InjectedFailure("no_space_failures", object->path())) {
    return Fail(ERROR_DISK_FULL);
  }
  object->set_at_start(false);
  const bool cut_short = EndsProcessAtThisChange();
  const DWORD to_write =
      cut_short || winapi_internal::InjectedFailure("short_write_failures", object->path())
          ? bytes_to_write / 2
          : bytes_to_write;
  DWORD done = 0;
  while (done < to_write) {
    const ssize_t count =
        ::write(object->fd(), static_cast<const char*>(buffer) + done, to_write - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (bytes_written) *bytes_written = done;
      return Fail(count < 0 ? ErrorOf(errno) : ERROR_DISK_FULL);
    }
    done += static_cast<DWORD>(count);
  }
  if (cut_short) EndProcess();
  if (bytes_written) *bytes_written = done;
  return done == bytes_to_write ? TRUE : Fail(ERROR_DISK_FULL);
}

BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info {};
  if (::fstat(object->fd(), &info) != 0) return Fail(ErrorOf(errno));
  size->QuadPart = info.st_size;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD move_method) {
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return INVALID_SET_FILE_POINTER;
  const LONGLONG move = distance_high
                            ? static_cast<LONGLONG>((static_cast<ULONGLONG>(*distance_high) << 32) |
                                                    static_cast<DWORD>(distance))
                            : distance;
  LONGLONG base = 0;
  if (move_method == FILE_CURRENT) {
    base = ::lseek(object->fd(), 0, SEEK_CUR);
  } else if (move_method == FILE_END) {
    struct stat info {};
    base = ::fstat(object->fd(), &info) == 0 ? info.st_size : -1;
  } else if (move_method != FILE_BEGIN) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    Fail(ErrorOf(errno));
    return INVALID_SET_FILE_POINTER;
  }
  const LONGLONG target = base + move;
  if (target < 0) {
    Fail(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  if (!distance_high && target > 0xFFFFFFFELL) {
    Fail(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  // A fresh handle's pointer is at the start already.
  if (!(target == 0 && object->at_start())) {
    if (::lseek(object->fd(), target, SEEK_SET) < 0) {
      Fail(ErrorOf(errno));
      return INVALID_SET_FILE_POINTER;
    }
    object->set_at_start(target == 0);
  }
  if (distance_high) *distance_high = static_cast<LONG>(target >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL WINAPI DeleteFileW(LPCWSTR file_name) {
  if (EndsProcessAtThisChange()) EndProcess();
  const winapi_internal::WatchedCall call;
  struct stat info {};
  bool missing = false;
  const auto host = HostPath(file_name, &info, &missing);
  if (!host) return FALSE;
  if (missing) return Fail(OpenError(*host, ENOENT));
  if (info.st_mode == 0 && ::lstat(host->c_str(), &info) != 0) {
    return Fail(OpenError(*host, errno));
  }
  if (S_ISDIR(info.st_mode) || FolderIsReadOnly(*host)) return Fail(ERROR_ACCESS_DENIED);
  return winapi_internal::IfDeleteShared(
      info, [&] { return ::unlink(host->c_str()) == 0 || Fail(ErrorOf(errno)); });
}

BOOL WINAPI CopyFileW(LPCWSTR existing_file_name, LPCWSTR new_file_name, BOOL fail_if_exists) {
  const auto source = HostPath(existing_file_name);
  if (!source) return FALSE;
  const auto target = HostPath(new_file_name);
  if (!target) return FALSE;
  const int in = ::open(source->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(OpenError(*source, errno));
  struct stat source_info {
  }, target_info{};
  if (::fstat(in, &source_info) != 0 || S_ISDIR(source_info.st_mode)) {
    ::close(in);
    return Fail(ERROR_ACCESS_DENIED);
  }
  const bool target_existed = ::stat(target->c_str(), &target_info) == 0;
  if (target_existed) {
    DWORD error = ERROR_SUCCESS;
    if (S_ISDIR(target_info.st_mode)) {
      error = ERROR_ACCESS_DENIED;
    } else if (fail_if_exists) {
      error = ERROR_FILE_EXISTS;
    } else if (target_info.st_dev == source_info.st_dev &&
               target_info.st_ino == source_info.st_ino) {
      error = ERROR_SHARING_VIOLATION;  // a file cannot be copied onto itself
    }
    if (error != ERROR_SUCCESS) {
      ::close(in);
      return Fail(error);
    }
  }
  const int out =
      ::open(target->c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (fail_if_exists ? O_EXCL : 0), 0666);
  if (out < 0) {
    const DWORD error = OpenError(*target, errno);
    ::close(in);
    return Fail(error);
  }
  // A new copy belongs to the user who made it; an overwritten file keeps its owner.
  if (!target_existed) RecordOwner(out);
  std::vector<char> buffer(1 << 16);
  DWORD error = ERROR_SUCCESS;
  for (;;) {
    const ssize_t count = ::read(in, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count < 0) error = ErrorOf(errno);
      break;
    }
    for (ssize_t done = 0; done < count && error == ERROR_SUCCESS;) {
      const ssize_t written = ::write(out, buffer.data() + done, count - done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        error = written < 0 ? ErrorOf(errno) : ERROR_DISK_FULL;
      } else {
        done += written;
      }
    }
    if (error != ERROR_SUCCESS) break;
  }
  const timespec times[2] = {source_info.st_atim, source_info.st_mtim};
  if (error == ERROR_SUCCESS && ::futimens(out, times) != 0) error = ErrorOf(errno);
  ::close(in);
  if (::close(out) != 0 && error == ERROR_SUCCESS) error = ErrorOf(errno);
  if (error != ERROR_SUCCESS) {
    ::unlink(target->c_str());
    return Fail(error);
  }
  return TRUE;
}

// A file made outside the stand-in's calls (installed with the machine or by a host program) has
// no recorded owner; it counts as the Administrators group's, as installed files are.
DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE object_type,
                             SECURITY_INFORMATION security_information, PSID* owner, PSID* group,
                             PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  const auto object = winapi_internal::FindHandleOf<FileObject>(handle);
  if (!object) return ERROR_INVALID_HANDLE;
  if (object_type != SE_FILE_OBJECT || security_information != OWNER_SECURITY_INFORMATION ||
      group || dacl || sacl || !descriptor) {
    return ERROR_INVALID_PARAMETER;
  }
  if (!object->readable()) return ERROR_ACCESS_DENIED;
  BYTE recorded[SECURITY_MAX_SID_SIZE];
  const ssize_t length = ::fgetxattr(object->fd(), kOwnerAttribute, recorded, sizeof recorded);
  std::vector<BYTE> sid(recorded, recorded + std::max<ssize_t>(length, 0));
  if (length <= 0 || !IsValidSid(sid.data()) || GetLengthSid(sid.data()) != sid.size()) {
    sid = winapi_internal::AccountSid(u"Administrators");
  }
  // Self-relative: the header, then the owner; offsets in place of the pointers.
  constexpr DWORD kHeader = 20;
  auto* block = static_cast<BYTE*>(std::calloc(1, kHeader + sid.size()));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  block[0] = SECURITY_DESCRIPTOR_REVISION;
  const WORD control = SE_SELF_RELATIVE;
  std::memcpy(block + 2, &control, 2);
  const DWORD owner_offset = kHeader;
  std::memcpy(block + 4, &owner_offset, 4);
  std::memcpy(block + kHeader, sid.data(), sid.size());
  if (owner) *owner = block + kHeader;
  *descriptor = block;
  return ERROR_SUCCESS;
}

BOOL WINAPI MoveFileExW(LPCWSTR existing_file_name, LPCWSTR new_file_name, DWORD flags) {
  // Moves across drives and delayed moves are not needed on the stand-in machine.
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (EndsProcessAtThisChange()) EndProcess();
  const winapi_internal::WatchedCall call;
  struct stat source_info {
  }, target_info{};
  const auto source = HostPath(existing_file_name, &source_info);
  if (!source) return FALSE;
  bool target_gone = false;
  const auto target = HostPath(new_file_name, &target_info, &target_gone);
  if (!target) return FALSE;
  int target_missing = target_gone ? ENOENT : 0;  // the error of a look at the target
  if (source_info.st_mode == 0 && ::lstat(source->c_str(), &source_info) != 0) {
    return Fail(OpenError(*source, errno));
  }
  if (target_info.st_mode == 0 && !target_missing &&
      ::lstat(target->c_str(), &target_info) != 0) {
    target_missing = errno;
  }
  if (!target_missing) {
    const bool same =
        target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino;
    if (!same) {
      if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(target_info.st_mode) || S_ISDIR(source_info.st_mode) ||
          !(target_info.st_mode & S_IWUSR)) {
        return Fail(ERROR_ACCESS_DENIED);
      }
    }
  } else if (target_missing != ENOENT) {
    return Fail(ErrorOf(target_missing));
  } else if (!FolderExists(*target)) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  const bool one_folder = ParentOf(*source) == ParentOf(*target);
  if (FolderIsReadOnly(*source) || (!one_folder && FolderIsReadOnly(*target))) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  // The moved file leaves its name as a deleted one does.
  const bool moved = winapi_internal::IfDeleteShared(source_info, [&] {
    return ::rename(source->c_str(), target->c_str()) == 0 ||
           Fail(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorOf(errno));
  });
  if (!moved) return FALSE;
  if (flags & MOVEFILE_WRITE_THROUGH) {
    const int folder = ::open(ParentOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR path_name, LPSECURITY_ATTRIBUTES) {
  const auto host = HostPath(path_name);
  if (!host) return FALSE;
  if (::mkdir(host->c_str(), 0777) != 0) {
    return Fail(errno == EEXIST   ? ERROR_ALREADY_EXISTS
                : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                  : ErrorOf(errno));
  }
  return TRUE;
}

BOOL WINAPI PathIsDirectoryW(LPCWSTR path) {
  if (!path) return FALSE;
  const winapi_internal::WatchedCall call;
  const auto host = winapi_internal::MapPathText(path);
  return host && IsDirectory(*host) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

HANDLE WINAPI FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data) {
  if (!file_name || !find_data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const winapi_internal::WatchedCall call;
  const std::u16string_view pattern(file_name);
  const std::size_t separator = pattern.find_last_of(u"\\/");
  if (separator == std::u16string_view::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);  // no current folder on the stand-in machine
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view spec = pattern.substr(separator + 1);
  struct stat folder_info {};
  bool folder_looked = false;
  bool folder_missing = false;  // found in no case by the mapping
  const auto folder = winapi_internal::MapPathText(pattern.substr(0, separator + 1), &folder_info,
                                                   &folder_looked, &folder_missing);
  const bool plain = !spec.empty() && spec.find_first_of(u"*?") == std::u16string_view::npos;
  // A plain name looks at its folder once, in the folder's kept listing.
  if (!folder || folder_missing || (!plain && !IsDirectory(*folder))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (spec.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::pair<std::u16string, std::string>> matches;
  if (plain) {
    // A plain name: its entries from the folder's kept listing, without reading the folder.
    const auto names = winapi_internal::NamesWithoutCase(
        *folder, spec, folder_looked && S_ISDIR(folder_info.st_mode) ? &folder_info : nullptr);
    if (!names) {
      const int error = errno;
      SetLastError(IsDirectory(*folder) ? ErrorOf(error) : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    for (const std::string& name : *names) {
      matches.emplace_back(FromUtf8(name), Child(*folder, name));
    }
  } else {
    DIR* directory = ::opendir(folder->c_str());
    if (!directory) {
      SetLastError(ErrorOf(errno));
      return INVALID_HANDLE_VALUE;
    }
    while (const dirent* entry = ::readdir(directory)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::u16string wide = FromUtf8(name);
      if (MatchesSpec(spec, wide)) matches.emplace_back(std::move(wide), Child(*folder, name));
    }
    ::closedir(directory);
  }
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) {
      const std::u16string upper_a = UpperName(a.first), upper_b = UpperName(b.first);
      return upper_a != upper_b ? upper_a < upper_b : a.first < b.first;
    });
  }
  // A folder below the drive's root lists itself and its parent first.
  if (MatchesSpec(spec, u".") || MatchesSpec(spec, u"..")) {
    const fs::path folder_path(*folder);
    const bool drive_root = folder_path.filename().string().rfind("drive_", 0) == 0 &&
                            folder_path.parent_path() == winapi_internal::MachineFolder();
    if (!drive_root) {
      for (const std::u16string_view dots : {u"..", u"."}) {
        if (MatchesSpec(spec, dots)) matches.emplace(matches.begin(), std::u16string(dots), *folder);
      }
    }
  }
  std::vector<WIN32_FIND_DATAW> entries;
  entries.reserve(matches.size());
  for (const auto& [name, host] : matches) {
    WIN32_FIND_DATAW data;
    if (FindData(name == u".." ? ParentOf(host) : host, name, data)) entries.push_back(data);
  }
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<FindObject>(std::move(entries));
  object->Next(*find_data);
  SetLastError(ERROR_SUCCESS);
  return winapi_internal::InsertHandle(std::move(object));
}

BOOL WINAPI FindNextFileW(HANDLE find_file, LPWIN32_FIND_DATAW find_data) {
  const auto object = winapi_internal::FindHandleOf<FindObject>(find_file);
  if (!object) return FALSE;
  if (!find_data) return Fail(ERROR_INVALID_PARAMETER);
  return object->Next(*find_data) ? TRUE : Fail(ERROR_NO_MORE_FILES);
}

BOOL WINAPI FindClose(HANDLE find_file) {
  return winapi_internal::RemoveHandleOf<FindObject>(find_file);
}

// A null time, or one of 0, leaves that time as it is. Linux keeps no creation time that can be
// set, so the creation time is accepted and dropped.
BOOL WINAPI SetFileTime(HANDLE file, const FILETIME*, const FILETIME* last_access_time,
                        const FILETIME* last_write_time) {
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return FALSE;
  if (!object->may_set_times()) return Fail(ERROR_ACCESS_DENIED);
  const auto convert = [](const FILETIME* time) {
    if (!time || Ticks(*time) == 0 || Ticks(*time) == -1) return timespec{0, UTIME_OMIT};
    return ToTimespec(*time);
  };
  const timespec times[2] = {convert(last_access_time), convert(last_write_time)};
  if (::futimens(object->fd(), times) != 0) return Fail(ErrorOf(errno));
  return TRUE;
}

// The creation time is the last-write time, as Linux keeps none that can be set.
BOOL WINAPI GetFileTime(HANDLE file, LPFILETIME creation_time, LPFILETIME last_access_time,
                        LPFILETIME last_write_time) {
  const auto object = winapi_internal::FindHandleOf<FileObject>(file);
  if (!object) return FALSE;
  struct stat info {};
  if (::fstat(object->fd(), &info) != 0) return Fail(ErrorOf(errno));
  if (creation_time) *creation_time = ToFileTime(info.st_mtim);
  if (last_access_time) *last_access_time = ToFileTime(info.st_atim);
  if (last_write_time) *last_write_time = ToFileTime(info.st_mtim);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  if (!system_time || !file_time) return Fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& t = *system_time;
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
      t.wDay > DaysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 ||
      t.wMilliseconds > 999) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const LONGLONG days = DaysFromCivil(t.wYear, t.wMonth, t.wDay) - kDays1601;
  const LONGLONG milliseconds =
      ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000LL + t.wSecond * 1000LL + t.wMilliseconds;
  const auto ticks = static_cast<ULONGLONG>(milliseconds) * 10000u;
  file_time->dwLowDateTime = static_cast<DWORD>(ticks);
  file_time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  if (!file_time || !system_time || Ticks(*file_time) < 0) return Fail(ERROR_INVALID_PARAMETER);
  const LONGLONG milliseconds = Ticks(*file_time) / 10000;
  const LONGLONG days = milliseconds / 86400000LL;
  LONGLONG rest = milliseconds % 86400000LL;
  LONGLONG year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days + kDays1601, year, month, day);
  SYSTEMTIME& t = *system_time;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
  t.wHour = static_cast<WORD>(rest / 3600000);
  rest %= 3600000;
  t.wMinute = static_cast<WORD>(rest / 60000);
  rest %= 60000;
  t.wSecond = static_cast<WORD>(rest / 1000);
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  return TRUE;
}
