// The stand-in machine: its folder, its settings and the mapping of Windows paths into it.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace winapi_internal {

// The machine folder: $FAXAPI_MACHINE, else $HOME/.local/share/faxapi/machine.
std::filesystem::path MachineFolder();
// The same as text, made again only when the environment changes.
std::string MachineFolderText();
// Whether folder is the machine folder's text now.
bool MachineFolderIs(std::string_view folder);
// A file or folder below the machine folder, as text ("spooler/drivers.json").
std::string MachineFile(std::string_view relative);

// machine.json, read again whenever the file changes. Missing file or key: the default.
struct MachineSettings {
  std::uint32_t code_page = 1252;
  std::u16string decimal_separator = u".";
  std::uint16_t ui_language = 0x0409;
  std::u16string user_name;  // default: the Linux user's
  Json::Value root;          // the whole document, for settings of single stand-in areas
};
std::shared_ptr<const MachineSettings> Settings();

// Injected failures: whether the array of machine.json's setting holds a pattern found in the
// name, ASCII case ignored; the pattern "*" matches every name. The settings, by Windows name:
// "no_space_failures" and "short_write_failures" (WriteFile by the file's path: nothing or the
// first half is written, then ERROR_DISK_FULL), "mutex_failures" (CreateMutexW by the object's
// name), "registry_write_failures" (RegSetValueExW by the value's name) and
// "module_load_failures" (LoadLibraryExW by the module's path).
bool InjectedFailure(const char* setting, std::u16string_view name);

// Maps an absolute Windows path ("C:\a\b", forward slashes too) into the machine folder. Each
// existing component is matched case-insensitively (exact case first); components that do not
// exist keep the case they were given. Drive C: is drive_c/, other letters drive_<letter>/,
// except Z:, which is the host's root, as for code that lives outside the machine. "." and ".."
// are resolved lexically. A relative path ("a\b", ".\b") is taken from the process's current
// folder (its Windows path, Z:\... outside the machine). Answers nothing for a path that is
// rooted without a drive letter.
std::optional<std::filesystem::path> MapPath(std::u16string_view windows_path);
// The same as text. When entry is given, it gets the entry's lstat when the path exists as
// written, and a zero st_mode otherwise. When entry_looked is given too, the file type that the
// change watch knows may stand for the lstat: entry then gets only its st_mode's type bits, and
// *entry_looked is false. missing, when given, tells whether a component of the path was found
// in no case in its folder: then nothing is there.
std::optional<std::string> MapPathText(std::u16string_view windows_path,
                                       struct stat* entry = nullptr,
                                       bool* entry_looked = nullptr, bool* missing = nullptr);

// The host path of a Windows path as written, without a look at what is there: what MapPathText
// gives when the path exists as written.
std::optional<std::string> WrittenPathText(std::u16string_view windows_path);

// The Windows path of a host path (the inverse of MapPath).
std::u16string ToWindowsPath(const std::filesystem::path& host_path);

// UTF-16 <-> UTF-8 for host file names and the stand-in's own state files.
std::string ToUtf8(std::u16string_view text);
// The UTF-8 bytes of the character of text at i, as ToUtf8 makes them; i moves on to the
// character's last unit (a surrogate pair is one character). Answers the count of bytes.
inline std::size_t EncodeUtf8(std::u16string_view text, std::size_t& i, char (&bytes)[4]) {
  char32_t c = text[i];
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    return 1;
  }
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
  }
  if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  bytes[0] = static_cast<char>(0xF0 | (c >> 18));
  bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}
std::u16string FromUtf8(std::string_view text);

// Upper-cases ASCII and Latin-1 letters, as names are compared on the stand-in machine.
std::u16string UpperName(std::u16string_view name);
bool NamesEqual(std::u16string_view a, std::u16string_view b);
// Whether name matches spec with "*" (any run) and "?" (any one unit), without case.
bool MatchesSpec(std::u16string_view spec, std::u16string_view name);

// How many named mutexes the calling thread owns (each once, however often it waited).
std::size_t OwnedNamedMutexCount();

// The number of window hooks the process has installed and not removed.
std::size_t InstalledHookCount();

// Length of a NUL-terminated wide text.
std::size_t WideLength(const char16_t* text);

// Whether a file-system change or modification time (nanoseconds since 1970) lies so far in the
// past that any later change gives the file another time.
bool ChangeTimeSettled(long long time_ns);

// The stat of folder (a host path): given, when the caller just took it, else looked at. False,
// with errno set (ENOTDIR for an entry that is no folder), when it is not a folder.
bool FolderInfo(const std::string& folder, const struct stat* given, struct stat& info);

// State files of the machine (spooler, registry, ...): JSON documents that readers read without a
// lock, and writers replace atomically (temporary file and rename) under an exclusive lock that
// serialises the read-modify-write across threads and processes.
Json::Value ReadJsonFile(const std::filesystem::path& file);
// The content of a file, shared: the same object while the content is the same. The file is not
// read again while its identity (inode, size, times) is the same and its last change lies well
// in the past. Null when it cannot be opened.
std::shared_ptr<const std::string> ReadFileShared(const std::string& file);
// The document of ReadFileShared, parsed again only when that content changes. Null when the
// file cannot be opened.
std::shared_ptr<const Json::Value> ReadJsonFileShared(const std::string& file);
bool UpdateJsonFile(const std::filesystem::path& file,
                    const std::function<void(Json::Value&)>& change);
// The same, but the file is written only when change answers true; answers whether it was.
bool UpdateJsonFileIf(const std::filesystem::path& file,
                      const std::function<bool(Json::Value&)>& change);
bool WriteJsonFileAtomically(const std::filesystem::path& file, const Json::Value& value);

}  // namespace winapi_internal
