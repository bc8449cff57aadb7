#include "machine.h"

#include <fcntl.h>
#include <json/reader.h>
#include <json/writer.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/container/small_vector.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "change_watch.h"
#include "folder_listing.h"

namespace winapi_internal {
namespace fs = std::filesystem;

fs::path MachineFolder() { return MachineFolderText(); }

namespace {

// The value of FAXAPI_MACHINE, or null. The entry getenv found last is looked at first: while
// that same entry, unchanged, sits at the same place of the same live environment array, getenv
// would find it again (setenv and putenv replace an entry in its place or append one, unsetenv
// moves the later ones down, a grown array moves). Called under the machine folder's lock.
const char* MachineVariable() {
  static constexpr std::string_view kName = "FAXAPI_MACHINE=";
  struct Found {
    char** table = nullptr;
    std::size_t index = 0;
    const char* entry = nullptr;
    std::string text;  // the entry's text when it was found
  };
  static auto* const found = new Found;  // never destroyed, like the folder itself
  char** const table = environ;
  if (table && table == found->table && found->entry) {
    // The entries before it must all be there: the array may be a smaller one at the same place.
    // Stepped eight at a time, none read past the first null.
    const std::size_t index = found->index;
    std::size_t i = 0;
    while (i + 8 <= index && table[i] && table[i + 1] && table[i + 2] && table[i + 3] &&
           table[i + 4] && table[i + 5] && table[i + 6] && table[i + 7]) {
      i += 8;
    }
    while (i < index && table[i]) ++i;
    if (i == index && table[i] == found->entry &&
        std::strcmp(found->entry, found->text.c_str()) == 0) {
      return found->entry + kName.size();
    }
  }
  found->entry = nullptr;
  const char* value = std::getenv("FAXAPI_MACHINE");
  if (!value || !table) return value;
  for (std::size_t i = 0; table[i]; ++i) {
    if (table[i] + kName.size() == value) {
      found->table = table;
      found->index = i;
      found->entry = table[i];
      found->text = table[i];
      break;
    }
  }
  return value;
}

// Calls use with the machine folder, under its lock. The folder is kept for the environment it
// was made from; HOME counts only without FAXAPI_MACHINE.
template <typename Use>
auto WithMachineFolder(Use&& use) {
  // Never destroyed, as static destructors of other libraries still use it.
  struct Kept {
    std::mutex mutex;
    bool by_machine = false;
    std::string source;  // the variable's value the folder was made from
    std::string folder;
  };
  static auto* const kept = new Kept;
  const std::lock_guard lock(kept->mutex);
  const char* machine = MachineVariable();
  const bool by_machine = machine && *machine;
  const char* home = by_machine ? nullptr : std::getenv("HOME");
  const std::string_view source = by_machine ? machine : home ? home : "";
  if (kept->folder.empty() || kept->by_machine != by_machine || kept->source != source) {
    kept->by_machine = by_machine;
    kept->source = source;
    kept->folder = by_machine
                       ? std::string(source)
                       : (fs::path(!source.empty() ? std::string(source) : std::string("/tmp")) /
                          ".local/share/faxapi/machine")
                             .string();
  }
  return use(std::as_const(kept->folder));
}

// Appends the machine folder to out, with room for spare more bytes.
void AppendMachineFolder(std::string& out, std::size_t spare) {
  WithMachineFolder([&](const std::string& folder) {
    out.reserve(out.size() + folder.size() + spare);
    out += folder;
  });
}

// A file below the machine folder, with room for spare more bytes.
std::string MachineFile(std::string_view relative, std::size_t spare) {
  std::string path;
  AppendMachineFolder(path, 1 + relative.size() + spare);
  if (path.empty() || path.back() != '/') path += '/';
  path += relative;
  return path;
}

}  // namespace

std::string MachineFolderText() {
  std::string folder;
  AppendMachineFolder(folder, 0);
  return folder;
}

bool MachineFolderIs(std::string_view folder) {
  return WithMachineFolder([&](const std::string& current) { return current == folder; });
}

std::string MachineFile(std::string_view relative) { return MachineFile(relative, 0); }

namespace {

std::u16string LinuxUserName() {
  if (const passwd* entry = getpwuid(geteuid())) return FromUtf8(entry->pw_name);
  return u"user";
}

std::shared_ptr<const MachineSettings> LoadSettings(const fs::path& file) {
  auto settings = std::make_shared<MachineSettings>();
  settings->user_name = LinuxUserName();
  const Json::Value root = ReadJsonFile(file);
  if (!root.isObject()) return settings;
  settings->root = root;
  if (root["code_page"].isUInt()) settings->code_page = root["code_page"].asUInt();
  if (root["decimal_separator"].isString()) {
    settings->decimal_separator = FromUtf8(root["decimal_separator"].asString());
  }
  if (root["ui_language"].isUInt()) {
    settings->ui_language = static_cast<std::uint16_t>(root["ui_language"].asUInt());
  }
  if (root["user_name"].isString()) settings->user_name = FromUtf8(root["user_name"].asString());
  return settings;
}

}  // namespace

std::shared_ptr<const MachineSettings> Settings() {
  // Cached per file and modification time, so a test that rewrites machine.json is seen at once;
  // while the machine folder is watched, the file is looked at only after a change.
  struct Cache {
    std::mutex mutex;
    std::string folder;  // the machine folder of file
    std::string file;
    std::int64_t mtime_ns = -1;
    std::int64_t size = -1;
    std::shared_ptr<const MachineSettings> settings;
    WatchMark mark;  // of the machine folder, taken before file was looked at
  };
  static Cache* const cache = [] {
    auto* made = new Cache;  // used by static destructors of other libraries
    EnsureChangeWatch();
    pthread_atfork([] { cache->mutex.lock(); }, [] { cache->mutex.unlock(); },
                   [] { new (&cache->mutex) std::mutex; });
    return made;
  }();
  std::lock_guard lock(cache->mutex);
  WatchedChange change = WatchedChange::kUnknown;
  if (cache->settings && MachineFolderIs(cache->folder)) {
    change = ChangeSince(cache->mark, "machine.json");
    if (change == WatchedChange::kNone) return cache->settings;
  }
  const std::string folder = MachineFolderText();
  const std::string file = MachineFile("machine.json");
  cache->mark = WatchContent(file);
  struct stat info {};
  const bool exists = ::stat(file.c_str(), &info) == 0;
  const std::int64_t mtime_ns =
      exists ? info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec : 0;
  const std::int64_t size = exists ? info.st_size : -1;
  if (!cache->settings || cache->file != file || cache->mtime_ns != mtime_ns ||
      cache->size != size || change == WatchedChange::kTold) {
    cache->settings = LoadSettings(file);
    cache->file = file;
    cache->folder = folder;
    cache->mtime_ns = mtime_ns;
    cache->size = size;
  }
  return cache->settings;
}

bool InjectedFailure(const char* setting, std::u16string_view name) {
  const Json::Value& patterns = Settings()->root[setting];
  if (!patterns.isArray() || patterns.empty()) return false;
  auto lower = [](std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  };
  const std::string text = lower(ToUtf8(name));
  for (const Json::Value& pattern : patterns) {
    if (!pattern.isString()) continue;
    const std::string wanted = lower(pattern.asString());
    if (wanted == "*" || text.find(wanted) != std::string::npos) return true;
  }
  return false;
}

namespace {

void AppendUtf8(std::string& out, std::u16string_view text) {
  // Made in a small buffer on the stack and appended from it a piece at a time.
  char buffer[256];
  std::size_t used = 0;
  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (used + 4 > sizeof buffer) {
      out.append(buffer, used);
      used = 0;
    }
    if (text[i] < 0x80) {
      buffer[used++] = static_cast<char>(text[i]);
      continue;
    }
    char bytes[4];
    const std::size_t count = EncodeUtf8(text, i, bytes);
    std::memcpy(buffer + used, bytes, count);
    used += count;
  }
  out.append(buffer, used);
}

}  // namespace

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(out, text);
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

namespace {

char16_t UpperUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)
             ? static_cast<char16_t>(c - 0x20)
             : c;
}

}  // namespace

std::u16string UpperName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = UpperUnit(c);
  return out;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  }
  return true;
}

bool MatchesSpec(std::u16string_view spec, std::u16string_view name) {
  std::size_t pi = 0, si = 0, star = std::u16string::npos, resume = 0;
  while (si < name.size()) {
    const char16_t p = pi < spec.size() ? UpperUnit(spec[pi]) : u'\0';
    if (pi < spec.size() && (p == u'?' || p == UpperUnit(name[si]))) {
      ++pi;
      ++si;
    } else if (pi < spec.size() && p == u'*') {
      star = pi++;
      resume = si;
    } else if (star != std::u16string::npos) {
      pi = star + 1;
      si = ++resume;
    } else {
      return false;
    }
  }
  while (pi < spec.size() && spec[pi] == u'*') ++pi;
  return pi == spec.size();
}

std::size_t WideLength(const char16_t* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

namespace {

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

using Components = boost::container::small_vector<std::u16string_view, 24>;
using Ends = boost::container::small_vector<std::size_t, 25>;

// The host path of a path with a drive letter as written (".." and "." resolved lexically), its
// components, and where each of its prefixes ends in it. False for any other path.
bool WrittenPath(std::u16string_view windows_path, std::string& host, Components& components,
                 Ends& ends) {
  const bool has_drive = windows_path.size() >= 2 && windows_path[1] == u':';
  if (!has_drive) return false;
  char16_t drive = windows_path[0];
  if (drive >= u'a' && drive <= u'z') drive -= 0x20;
  if (drive < u'A' || drive > u'Z') return false;
  if (windows_path.size() > 2 && windows_path[2] != u'\\' && windows_path[2] != u'/') {
    return false;
  }
  // Room for the components as written, most of them ASCII.
  const std::size_t spare = windows_path.size() + 8;
  const char drive_folder[] = {'d', 'r', 'i', 'v', 'e', '_', static_cast<char>(drive - u'A' + 'a')};
  if (drive == u'Z') {
    host.reserve(spare);
    host = "/";
  } else {
    host = MachineFile(std::string_view(drive_folder, sizeof drive_folder), spare);
  }
  const std::u16string_view rest = windows_path.substr(2);
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = start;
    while (end < rest.size() && rest[end] != u'\\' && rest[end] != u'/') ++end;
    const std::u16string_view component = rest.substr(start, end - start);
    if (component == u"..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != u".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  // The path as written, and where each of its prefixes ends in it.
  ends.push_back(host.size());
  for (const std::u16string_view component : components) {
    if (host.back() != '/') host += '/';
    AppendUtf8(host, component);
    ends.push_back(host.size());
  }
  return true;
}

// A relative path taken from the process's current folder (its Windows path, Z:\... outside the
// machine); nothing when that cannot be had.
std::optional<std::u16string> FromCurrentFolder(std::u16string_view windows_path) {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return std::nullopt;
  return ToWindowsPath(current) + u"\\" + std::u16string(windows_path);
}

bool IsRelative(std::u16string_view windows_path) {
  const bool has_drive = windows_path.size() >= 2 && windows_path[1] == u':';
  const bool rooted =
      !windows_path.empty() && (windows_path[0] == u'\\' || windows_path[0] == u'/');
  return !has_drive && !rooted && !windows_path.empty();
}

}  // namespace

std::optional<std::string> WrittenPathText(std::u16string_view windows_path) {
  if (IsRelative(windows_path)) {
    const auto full = FromCurrentFolder(windows_path);
    return full ? WrittenPathText(*full) : std::nullopt;
  }
  std::string host;
  Components components;
  Ends ends;
  if (!WrittenPath(windows_path, host, components, ends)) return std::nullopt;
  return host;
}

std::optional<std::string> MapPathText(std::u16string_view windows_path, struct stat* entry,
                                       bool* entry_looked, bool* missing) {
  if (entry) entry->st_mode = 0;
  if (entry_looked) *entry_looked = true;
  if (missing) *missing = false;
  if (IsRelative(windows_path)) {
    const auto full = FromCurrentFolder(windows_path);
    return full ? MapPathText(*full, entry, entry_looked, missing) : std::nullopt;
  }
  std::string host;
  Components components;
  Ends ends;
  if (!WrittenPath(windows_path, host, components, ends)) return std::nullopt;
  const auto look = [&](std::size_t prefix, struct stat& info) {
    if (ends[prefix] == host.size()) return ::lstat(host.c_str(), &info) == 0;
    const char kept = host[ends[prefix]];
    host[ends[prefix]] = '\0';
    const bool exists = ::lstat(host.c_str(), &info) == 0;
    host[ends[prefix]] = kept;
    return exists;
  };
  // Whether a prefix exists as written: known to the change watch of its folder (then info gets
  // the entry's type only, and looked is false), or else looked at.
  bool looked = true;
  const auto exists = [&](std::size_t prefix, struct stat& info, bool watch_may_tell) {
    looked = true;
    std::size_t start = ends[prefix - 1];
    if (host[start] == '/') ++start;
    const std::string_view name = std::string_view(host).substr(start, ends[prefix] - start);
    const std::string folder = host.substr(0, ends[prefix - 1]);
    WatchMark mark;
    if (const auto type = KnownEntryType(folder, name, mark); type && watch_may_tell) {
      info = {};
      info.st_mode = *type;
      looked = false;
      return true;
    }
    if (!look(prefix, info)) return false;
    if (mark) {
      NoteEntryMode(mark, name, info.st_mode);
    } else {
      WatchFolder(folder);  // found: known to the watch from its next look on
    }
    return true;
  };
  // When the path exists as written, every component matches exactly: one look instead of one
  // per component. Else the longest prefix that exists as written is found from the end, and
  // only the components below it are matched one by one.
  struct stat info {};
  std::size_t matched = components.size();
  // The caller may want the entry's lstat.
  const bool entry_by_watch = !entry || entry_looked;
  while (matched > 0 && !exists(matched, info, matched < components.size() || entry_by_watch)) {
    --matched;
  }
  if (matched == components.size()) {
    if (entry && matched > 0) *entry = info;
    if (entry_looked) *entry_looked = looked;
    return host;
  }
  std::string mapped = host.substr(0, ends[matched]);
  // What is known of the folder below which the next component is looked for.
  bool folder_known = matched > 0 && S_ISDIR(info.st_mode) && looked;
  // The component after the longest prefix does not exist as written: that was looked at.
  bool exact_missing = true;
  for (; matched < components.size(); ++matched) {
    std::string exact = Join(mapped, ToUtf8(components[matched]));
    struct stat exact_info {};
    if (!exact_missing && ::lstat(exact.c_str(), &exact_info) == 0) {
      mapped = std::move(exact);
      info = exact_info;
      folder_known = S_ISDIR(info.st_mode);
      continue;
    }
    exact_missing = false;
    // Else the first name of the folder's listing that equals it without case.
    const auto names = NamesWithoutCase(mapped, components[matched], folder_known ? &info : nullptr);
    if (!names || names->empty()) {
      if (missing && names) *missing = true;
      break;
    }
    mapped = Join(mapped, names->front());
    folder_known = false;
  }
  // Below a component that does not exist, nothing does: the rest keeps the case it was given.
  for (; matched < components.size(); ++matched) mapped = Join(mapped, ToUtf8(components[matched]));
  return mapped;
}

std::optional<fs::path> MapPath(std::u16string_view windows_path) {
  auto host = MapPathText(windows_path);
  if (!host) return std::nullopt;
  return fs::path(std::move(*host));
}

namespace {

// Whether text is an absolute host path in lexically normal form without a trailing separator
// ("/" itself, or no empty, "." or ".." component).
bool IsPlainAbsolute(std::string_view text) {
  if (text.empty() || text.front() != '/') return false;
  if (text.size() == 1) return true;
  if (text.back() == '/') return false;
  for (std::size_t start = 1; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view component = text.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

// Appends a backslash and each component of a host path's text to out.
void AppendWindowsComponents(std::u16string& out, std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {
      out += u'\\';
      out += FromUtf8(text.substr(start, end - start));
    }
    start = end + 1;
  }
}

}  // namespace

std::u16string ToWindowsPath(const fs::path& host_path) {
  // A normal absolute path below a normal absolute machine folder needs no path arithmetic.
  const std::string& host = host_path.native();
  if (IsPlainAbsolute(host)) {
    const std::string machine = MachineFolderText();
    if (machine.size() > 1 && IsPlainAbsolute(machine)) {
      std::u16string result;
      result.reserve(host.size() + 3);
      std::string_view rest(host);
      if (rest.size() > machine.size() && rest.compare(0, machine.size(), machine) == 0 &&
          rest[machine.size()] == '/') {
        rest.remove_prefix(machine.size() + 1);
        const std::string_view first = rest.substr(0, rest.find('/'));
        if (first.size() == 7 && first.rfind("drive_", 0) == 0) {
          result += static_cast<char16_t>(first[6] - 'a' + 'A');
          result += u':';
          AppendWindowsComponents(result, rest.substr(first.size()));
          if (result.size() == 2) result += u'\\';
          return result;
        }
      }
      result = u"Z:";
      AppendWindowsComponents(result, host);
      if (result.size() == 2) result += u'\\';
      return result;
    }
  }
  const fs::path absolute = fs::absolute(host_path).lexically_normal();
  const fs::path machine = fs::absolute(MachineFolder()).lexically_normal();
  std::u16string result;
  auto relative = absolute.lexically_relative(machine);
  const std::string first = relative.empty() ? std::string() : relative.begin()->string();
  if (!relative.empty() && first.size() == 7 && first.rfind("drive_", 0) == 0) {
    result = std::u16string(1, static_cast<char16_t>(first[6] - 'a' + 'A')) + u":";
    for (auto it = std::next(relative.begin()); it != relative.end(); ++it) {
      if (!it->empty()) result += u"\\" + FromUtf8(it->string());
    }
    if (result.size() == 2) result += u"\\";
    return result;
  }
  result = u"Z:";
  for (auto it = std::next(absolute.begin()); it != absolute.end(); ++it) {
    if (!it->empty()) result += u"\\" + FromUtf8(it->string());
  }
  return result.size() == 2 ? result + u"\\" : result;
}

bool FolderInfo(const std::string& folder, const struct stat* given, struct stat& info) {
  if (given) {
    info = *given;
  } else if (::stat(folder.c_str(), &info) != 0) {
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool ChangeTimeSettled(long long change_time_ns) {
  // Ten times the longest tick of the clock that local file systems stamp their times with.
  constexpr long long kSettledNs = 100'000'000LL;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec - change_time_ns >=
         kSettledNs;
}

namespace {

// What tells one content of a file from another without reading it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  long long modified = 0;
  long long changed = 0;

  explicit FileIdentity(const struct stat& info)
      : device(info.st_dev),
        inode(info.st_ino),
        size(info.st_size),
        modified(info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec),
        changed(info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec) {}
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace

std::shared_ptr<const std::string> ReadFileShared(const std::string& file) {
  struct Kept {
    FileIdentity identity;
    bool settled = false;  // whether the identity alone tells that the content is the same
    std::shared_ptr<const std::string> content;
    WatchMark mark;  // of the file's folder, taken before the identity: vouches for the content
  };
  static std::mutex mutex;
  static std::map<std::string, Kept> kept;  // by file
  const std::string& name = file;
  const std::size_t separator = name.rfind('/');
  const std::string_view entry =
      separator == std::string::npos ? std::string_view(name)
                                     : std::string_view(name).substr(separator + 1);
  {
    const std::lock_guard lock(mutex);
    const auto found = kept.find(name);
    if (found != kept.end() && found->second.mark &&
        ChangeSince(found->second.mark, entry) == WatchedChange::kNone) {
      return found->second.content;
    }
  }
  const WatchMark mark =
      separator == std::string::npos ? WatchMark{} : WatchContent(name);
  // The entry itself, which the watch of its folder vouches for; a link is followed, but what it
  // leads to is not watched.
  struct stat info {};
  bool named = ::lstat(name.c_str(), &info) == 0;
  const bool linked = named && S_ISLNK(info.st_mode);
  if (linked) named = ::stat(name.c_str(), &info) == 0;
  const struct stat entry_info = info;
  if (named) {
    const std::lock_guard lock(mutex);
    const auto found = kept.find(name);
    if (found != kept.end() && found->second.settled &&
        found->second.identity == FileIdentity(info)) {
      found->second.mark = linked ? WatchMark{} : mark;
      return found->second.content;
    }
  }
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const bool known = ::fstat(fd, &info) == 0;
  auto content = std::make_shared<std::string>();
  char chunk[8192];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    content->append(chunk, static_cast<std::size_t>(count));
  }
  ::close(fd);
  const FileIdentity identity(info);
  const bool settled =
      known && ChangeTimeSettled(identity.changed) && ChangeTimeSettled(identity.modified);
  // Vouched for when the file read is the entry looked at after the mark.
  const bool vouched = known && named && !linked && entry_info.st_dev == info.st_dev &&
                       entry_info.st_ino == info.st_ino;
  const WatchMark kept_mark = vouched ? mark : WatchMark{};
  const std::lock_guard lock(mutex);
  const auto found = kept.find(name);
  if (found != kept.end() && *found->second.content == *content) {
    found->second.identity = identity;
    found->second.settled = settled;
    found->second.mark = kept_mark;
    return found->second.content;
  }
  if (kept.size() >= 256) kept.clear();  // machines of finished tests
  kept.insert_or_assign(name, Kept{identity, settled, content, kept_mark});
  return content;
}

std::shared_ptr<const Json::Value> ReadJsonFileShared(const std::string& file) {
  const auto content = ReadFileShared(file);
  if (!content) return nullptr;
  struct Parsed {
    std::shared_ptr<const std::string> content;
    std::shared_ptr<const Json::Value> value;
  };
  static std::mutex mutex;
  static std::map<std::string, Parsed> parsed;  // by file
  const std::string& name = file;
  {
    const std::lock_guard lock(mutex);
    const auto found = parsed.find(name);
    if (found != parsed.end() && found->second.content == content) return found->second.value;
  }
  auto value = std::make_shared<Json::Value>();
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(content->data(), content->data() + content->size(), value.get(), &errors)) {
    *value = Json::Value();
  }
  const std::lock_guard lock(mutex);
  if (parsed.size() >= 256) parsed.clear();
  parsed.insert_or_assign(name, Parsed{content, value});
  return value;
}

Json::Value ReadJsonFile(const fs::path& file) {
  const auto value = ReadJsonFileShared(file.string());
  return value ? *value : Json::Value();
}

bool WriteJsonFileAtomically(const fs::path& file, const Json::Value& value) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const fs::path temporary =
      file.string() + ".tmp." + std::to_string(::getpid()) + "." +
      std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    out << Json::writeString(builder, value) << '\n';
    if (!out.flush()) return false;
  }
  fs::rename(temporary, file, error);
  if (!error) return true;
  fs::remove(temporary, error);
  return false;
}

bool UpdateJsonFileIf(const fs::path& file, const std::function<bool(Json::Value&)>& change) {
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const int fd = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  Json::Value value = ReadJsonFile(file);
  const bool written = change(value) && WriteJsonFileAtomically(file, value);
  ::close(fd);
  return written;
}

bool UpdateJsonFile(const fs::path& file, const std::function<void(Json::Value&)>& change) {
  return UpdateJsonFileIf(file, [&](Json::Value& value) {
    change(value);
    return true;
  });
}

}  // namespace winapi_internal
