#include "core/locked_file.h"

#include <algorithm>
#include <utility>

#include "core/accounts.h"
#include "core/errors.h"
#include "core/path_mutex.h"
#include "core/platform.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

// Runs action under the mutex of path: without_mutex when the mutex cannot be had, on_failure
// when anything throws.
template <typename Result, typename Action>
Result UnderPathMutex(const WString& path, Result without_mutex, Result on_failure,
                      Action&& action) noexcept {
  try {
    const PathMutexHold hold(path);
    if (!hold.held()) return without_mutex;
    return action();
  } catch (...) {
    return on_failure;
  }
}

// The path up to its last "\" (excluded), or nothing when it has none.
bool ParentFolder(const WString& path, WString& folder) {
  const std::size_t separator = path.rfind(WT('\\'));
  if (separator == WString::npos) return false;
  folder = path.substr(0, separator);
  return true;
}

DateTimeStamp StampOf(const FILETIME& time) {
  DateTimeStamp stamp;
  SYSTEMTIME system{};
  if (FileTimeToSystemTime(&time, &system)) {
    stamp = {system.wYear, system.wMonth,  system.wDay,
             system.wHour, system.wMinute, system.wSecond};
  }
  return stamp;
}

// The find data of path's entry, when there is one.
bool FindEntry(const WString& path, WIN32_FIND_DATAW& data) {
  data = WIN32_FIND_DATAW{};
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

}  // namespace

bool LockedCreateDirectoryTree(const WString& folder) {
  return UnderPathMutex(folder, true, true, [&] {
    if (PathIsDirectoryW(folder.c_str())) return true;
    WString prefix;
    for (const WString& piece : SplitString(folder, WT("\\"), true)) {
      prefix += piece;
      prefix += WT('\\');
      if (!PathIsDirectoryW(prefix.c_str())) CreateDirectoryW(prefix.c_str(), nullptr);
    }
    return true;
  });
}

bool LockedIsDirectory(const WString& path) {
  return UnderPathMutex(path, false, false,
                        [&] { return PathIsDirectoryW(path.c_str()) != FALSE; });
}

std::vector<WString> LockedListFiles(const WString& folder) {
  using List = std::vector<WString>;
  return UnderPathMutex(folder, List(), List(), [&] {
    List files;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder + WT("*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    try {
      const WString prefix = SetPathSeparators(folder, WT('/'));
      do {
        const WString name = data.cFileName;
        if (name == WT(".") || name == WT("..")) continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          // A link to a folder may lead back up the tree: it is not entered.
          if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
          List below = LockedListFiles(folder + name + WT("\\"));
          files.insert(files.end(), std::make_move_iterator(below.begin()),
                       std::make_move_iterator(below.end()));
        } else {
          files.push_back(prefix + name);
        }
      } while (FindNextFileW(find, &data));
    } catch (...) {
      FindClose(find);
      throw;
    }
    FindClose(find);
    return files;
  });
}

namespace {

// Whether the open file's owner is one IsTrustedOwner accepts.
bool OwnedByTrustedAccount(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = IsTrustedOwner(owner);
  LocalFree(descriptor);
  return trusted;
}

// The whole file, checking the owner of the opened file first when trusted_only.
bool ReadWholeFile(const WString& path, std::vector<std::uint8_t>& bytes, bool trusted_only) {
  return UnderPathMutex(path, false, false, [&] {
    HANDLE file = INVALID_HANDLE_VALUE;
    try {
      file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      Inspect(file != INVALID_HANDLE_VALUE);
      Inspect(!trusted_only || OwnedByTrustedAccount(file));
      LARGE_INTEGER size{};
      Inspect(GetFileSizeEx(file, &size));
      bool read_all = true;
      if (size.QuadPart > 0) {
        const DWORD wanted =
            size.QuadPart >= 0x100000000LL ? 0xFFFFFFFFu : static_cast<DWORD>(size.QuadPart);
        bytes.resize(wanted);
        DWORD read = 0;
        read_all = ReadFile(file, bytes.data(), wanted, &read, nullptr) && read == wanted;
        if (!read_all) bytes.clear();
      }
      CloseHandle(file);
      return read_all;
    } catch (...) {
      bytes.clear();
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      return false;
    }
  });
}

}  // namespace

bool LockedReadFile(const WString& path, std::vector<std::uint8_t>& bytes) {
  return ReadWholeFile(path, bytes, false);
}

bool LockedReadFilePieces(const WString& path,
                          const std::function<bool(const std::uint8_t*, std::size_t)>& take) {
  return UnderPathMutex(path, false, false, [&] {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::uint8_t piece[0x8000];
    bool read_all = true;
    for (;;) {
      DWORD read = 0;
      if (!ReadFile(file, piece, sizeof piece, &read, nullptr)) {
        read_all = false;
        break;
      }
      if (read == 0) break;
      bool taken = false;
      try {
        taken = take(piece, read);
      } catch (...) {
      }
      if (!taken) {
        read_all = false;
        break;
      }
    }
    CloseHandle(file);
    return read_all;
  });
}

bool LockedReadTrustedFile(const WString& path, std::vector<std::uint8_t>& bytes) {
  return ReadWholeFile(path, bytes, true);
}

bool LockedWriteFile(const WString& path, const std::vector<std::uint8_t>& bytes,
                     PSECURITY_DESCRIPTOR descriptor) {
  return UnderPathMutex(path, false, false, [&] {
    if (WString folder; ParentFolder(path, folder)) LockedCreateDirectoryTree(folder);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    if (descriptor) DeleteFileW(path.c_str());
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, descriptor ? &attributes : nullptr,
        descriptor ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written_all = true;
    // One call for any size a record or cache has; bigger vectors go in pieces.
    constexpr std::size_t kPiece = 0x40000000;
    for (std::size_t done = 0; written_all && done < bytes.size();) {
      const auto count = static_cast<DWORD>(std::min(kPiece, bytes.size() - done));
      DWORD written = 0;
      written_all =
          WriteFile(file, bytes.data() + done, count, &written, nullptr) && written == count;
      done += count;
    }
    CloseHandle(file);
    return written_all;
  });
}

bool LockedFileExists(const WString& path) {
  return UnderPathMutex(path, false, false, [&] {
    WIN32_FIND_DATAW data;
    if (!FindEntry(path, data)) return false;
    const std::size_t separator = path.rfind(WT('\\'));
    const WStringView name =
        separator == WString::npos ? WStringView(path) : WStringView(path).substr(separator + 1);
    return ToLowerAscii(data.cFileName) == ToLowerAscii(name);
  });
}

bool LockedDeleteFile(const WString& path) {
  return UnderPathMutex(path, false, false, [&] { return DeleteFileW(path.c_str()) != FALSE; });
}

bool LockedCopyFile(const WString& source, const WString& target) {
  try {
    // One order for every pair, so two opposite copies cannot wait for each other.
    const bool source_first = ToForwardSlashes(source) <= ToForwardSlashes(target);
    const PathMutexHold first(source_first ? source : target);
    if (!first.held()) return false;
    const PathMutexHold second(source_first ? target : source);
    if (!second.held()) return false;
    if (WString folder; ParentFolder(target, folder)) LockedCreateDirectoryTree(folder);
    return CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE;
  } catch (...) {
    return false;
  }
}

DateTimeStamp LockedGetFileStamp(const WString& path) {
  return UnderPathMutex(path, DateTimeStamp(), DateTimeStamp(), [&] {
    WIN32_FIND_DATAW data;
    FindEntry(path, data);  // no entry leaves file time 0
    return StampOf(data.ftLastWriteTime);
  });
}

bool LockedQueryFileStamp(const WString& path, DateTimeStamp& stamp) {
  return UnderPathMutex(path, false, false, [&] {
    WIN32_FIND_DATAW data;
    if (!FindEntry(path, data)) return false;
    stamp = StampOf(data.ftLastWriteTime);
    return true;
  });
}

bool LockedSetFileStamp(const WString& path, const DateTimeStamp& stamp) {
  return UnderPathMutex(path, false, false, [&] {
    const SYSTEMTIME system{stamp.year,   stamp.month,  0, stamp.day, stamp.hour,
                            stamp.minute, stamp.second, 0};
    FILETIME time{};
    if (!SystemTimeToFileTime(&system, &time)) return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool set = SetFileTime(file, &time, &time, &time) != FALSE;
    CloseHandle(file);
    return set;
  });
}

WString SetPathSeparators(WStringView text, WCHAR separator) {
  WString result(text);
  if (separator == WT('/')) {
    std::replace(result.begin(), result.end(), WT('\\'), WT('/'));
  } else if (separator == WT('\\')) {
    std::replace(result.begin(), result.end(), WT('/'), WT('\\'));
  }
  return result;
}

WString EnsureTrailingChar(WStringView text, WCHAR c) {
  WString result(text);
  if (!result.empty() && result.back() != c) result += c;
  return result;
}

}  // namespace faxapi
