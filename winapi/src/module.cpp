#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "change_watch.h"
#include "machine.h"

namespace {
namespace fs = std::filesystem;
using winapi_internal::FromUtf8;
using winapi_internal::ToWindowsPath;

struct Module {
  void* library = nullptr;
  std::u16string windows_path;
  int references = 0;
  bool pinned = false;  // found by address: it stays as long as the process
};

struct ModuleTable {
  std::mutex mutex;
  std::map<void*, Module*> by_library;
};

ModuleTable& Table() {
  static auto* table = new ModuleTable;  // outlives every static destructor that frees a module
  return *table;
}

HMODULE ToHandle(Module* module) { return reinterpret_cast<HMODULE>(module); }

Module* FromHandle(HMODULE handle) {
  auto& table = Table();
  for (const auto& [library, module] : table.by_library) {
    if (ToHandle(module) == handle) return module;
  }
  return nullptr;
}

// Takes one reference of library (already opened once more by the caller) into the table.
Module* Adopt(void* library, const std::u16string& windows_path, bool counted) {
  auto& table = Table();
  auto found = table.by_library.find(library);
  if (found != table.by_library.end()) {
    dlclose(library);  // the table already holds the loader's reference
    if (counted) ++found->second->references;
    return found->second;
  }
  auto* module = new Module{library, windows_path, counted ? 1 : 0, !counted};
  table.by_library.emplace(library, module);
  return module;
}

constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32";

// Relative module names are looked up in the system folder (GetModuleHandleExW's loaded name).
std::u16string Qualify(std::u16string_view name) {
  if (name.size() >= 2 && name[1] == u':') return std::u16string(name);
  return kSystemFolder + (u"\\" + std::u16string(name));
}

// The host path of the process's executable.
fs::path ProcessImage() {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error);
}

// The folders that LoadLibraryExW searches for a relative name, in Windows' order: with
// LOAD_LIBRARY_SEARCH_SYSTEM32 the system folder alone, else the standard order of safe DLL
// search mode: the process's folder, the system folder, the 16-bit system folder, the Windows
// folder, the current folder, then the folders of PATH (the host's, ':' between folders).
std::vector<std::u16string> SearchFolders(DWORD flags) {
  if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) return {kSystemFolder};
  std::vector<std::u16string> folders{ToWindowsPath(ProcessImage().parent_path()), kSystemFolder,
                                      u"C:\\Windows\\System", u"C:\\Windows"};
  std::error_code error;
  if (const fs::path current = fs::current_path(error); !error) {
    folders.push_back(ToWindowsPath(current));
  }
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::string_view folder = rest.substr(0, rest.find(':'));
      rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
      if (!folder.empty() && folder.front() == '/')
        folders.push_back(ToWindowsPath(fs::path(folder)));
    }
  }
  return folders;
}

// The host path of the regular file (or link to one) at a Windows path; nothing when there is
// none. What path mapping found, or the change watch knows, of the entry spares a look.
std::optional<fs::path> RegularFile(std::u16string_view windows_path) {
  struct stat entry {};
  bool looked = false;
  bool missing = false;
  auto host = winapi_internal::MapPathText(windows_path, &entry, &looked, &missing);
  if (!host || missing) return std::nullopt;
  const mode_t type = entry.st_mode & S_IFMT;
  if (type == S_IFREG) return fs::path(std::move(*host));
  if (type != 0 && type != S_IFLNK) return std::nullopt;
  std::error_code error;  // in another case, or a link
  if (!fs::is_regular_file(*host, error)) return std::nullopt;
  return fs::path(std::move(*host));
}

// The host file that LoadLibraryExW loads for name: a path with a drive as it stands, a
// relative one from the first search folder that holds it.
std::optional<fs::path> Locate(std::u16string_view name, DWORD flags) {
  if (name.size() >= 2 && name[1] == u':') return RegularFile(name);
  if (name.front() == u'\\' || name.front() == u'/') return std::nullopt;  // no drive: not modelled
  for (const auto& folder : SearchFolders(flags)) {
    if (auto host = RegularFile(folder + u"\\" + std::u16string(name))) return host;
  }
  return std::nullopt;
}

// The DT_NEEDED names of a 64-bit little-endian ELF shared object; empty when it is none. Only
// the headers, the dynamic segment and the string table are read, not the whole image.
std::vector<std::string> ReadNeededLibraries(const fs::path& file, std::uint64_t file_size) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  const auto read_at = [&](std::uint64_t offset, std::uint64_t size, void* out) {
    if (offset > file_size || size > file_size - offset) return false;
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<bool>(in);
  };
  Elf64_Ehdr header;
  if (!read_at(0, sizeof header, &header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return {};
  }
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!read_at(header.e_phoff, segments.size() * sizeof(Elf64_Phdr), segments.data())) return {};
  // File offset of a virtual address, through the loadable segment that holds it.
  const auto offset_of = [&](std::uint64_t address) -> std::uint64_t {
    for (const auto& segment : segments) {
      if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
          address - segment.p_vaddr < segment.p_filesz) {
        return segment.p_offset + (address - segment.p_vaddr);
      }
    }
    return file_size;
  };
  std::vector<Elf64_Dyn> entries;
  for (const auto& segment : segments) {
    if (segment.p_type != PT_DYNAMIC || segment.p_offset > file_size ||
        segment.p_filesz > file_size - segment.p_offset) {
      continue;
    }
    std::vector<Elf64_Dyn> dynamic(segment.p_filesz / sizeof(Elf64_Dyn));
    if (read_at(segment.p_offset, dynamic.size() * sizeof(Elf64_Dyn), dynamic.data())) {
      entries = std::move(dynamic);
    }
  }
  std::uint64_t strings_offset = file_size;
  std::uint64_t strings_size = 0;
  for (const auto& entry : entries) {
    if (entry.d_tag == DT_STRTAB) strings_offset = offset_of(entry.d_un.d_ptr);
    if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
  }
  // A table that would not fit in the file is not made.
  if (strings_offset > file_size || strings_size > file_size - strings_offset) return {};
  std::string strings(strings_size, '\0');
  if (!read_at(strings_offset, strings.size(), strings.data())) return {};
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= strings.size()) continue;
    const char* name = strings.data() + entry.d_un.d_val;
    names.emplace_back(name, strnlen(name, strings.size() - entry.d_un.d_val));
  }
  return names;
}

// The same, kept per file: read again when the file's identity (device, inode, size, times)
// differs, or when its last change was too recent for the times to tell.
std::vector<std::string> NeededLibraries(const fs::path& file) {
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Kept {
    Identity identity;
    std::vector<std::string> names;
    winapi_internal::WatchMark mark;  // of the file's content, taken before its identity
  };
  static std::mutex mutex;
  static std::map<std::string, Kept> kept;
  const std::string& name = file.native();
  const std::string_view entry = std::string_view(name).substr(name.rfind('/') + 1);
  {
    const std::lock_guard lock(mutex);
    if (const auto found = kept.find(name);
        found != kept.end() && found->second.mark &&
        winapi_internal::ChangeSince(found->second.mark, entry) ==
            winapi_internal::WatchedChange::kNone) {
      return found->second.names;
    }
  }
  // The entry itself is what the watch vouches for; a link is followed, and not vouched for.
  winapi_internal::WatchMark mark = winapi_internal::WatchContent(name);
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) {
    mark = winapi_internal::WatchMark{};
    if (::stat(name.c_str(), &info) != 0) return {};
  }
  if (!S_ISREG(info.st_mode)) return {};
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
  };
  const Identity identity{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                          nanoseconds(info.st_ctim)};
  {
    const std::lock_guard lock(mutex);
    if (const auto found = kept.find(name);
        found != kept.end() && found->second.identity == identity) {
      found->second.mark = mark;
      return found->second.names;
    }
  }
  auto names = ReadNeededLibraries(file, static_cast<std::uint64_t>(info.st_size));
  if (winapi_internal::ChangeTimeSettled(identity.changed) &&
      winapi_internal::ChangeTimeSettled(identity.modified)) {
    const std::lock_guard lock(mutex);
    if (kept.size() >= 64) kept.clear();  // modules of finished tests
    kept.insert_or_assign(name, Kept{identity, names, mark});
  }
  return names;
}

// The altered search path: before the module is opened, its dependencies that lie in its own
// folder (and theirs, depth first) are opened, so that the loader binds the module's DT_NEEDED
// entries to them. The caller closes the handles once the module holds its own references.
// folder_path: the folder's Windows path.
void OpenDependenciesFrom(const std::u16string& folder_path, const fs::path& file,
                          std::vector<void*>& opened, std::vector<fs::path>& visited) {
  for (const auto& name : NeededLibraries(file)) {
    if (name.find('/') != std::string::npos) continue;  // a plain file name only, as DLL imports
    const auto dependency = RegularFile(folder_path + u"\\" + FromUtf8(name));
    if (!dependency || std::find(visited.begin(), visited.end(), *dependency) != visited.end()) {
      continue;
    }
    visited.push_back(*dependency);
    OpenDependenciesFrom(folder_path, *dependency, opened, visited);
    const winapi_internal::OutsideWatchedCall entry_points;
    if (void* library = dlopen(dependency->c_str(), RTLD_NOW | RTLD_LOCAL))
      opened.push_back(library);
  }
}

}  // namespace

HMODULE WINAPI LoadLibraryExW(LPCWSTR file_name, HANDLE, DWORD flags) {
  if (!file_name || !*file_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((flags & LOAD_WITH_ALTERED_SEARCH_PATH) && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // the two search orders exclude each other
    return nullptr;
  }
  // The module's entry points run outside: the looks before them read the queue once.
  const winapi_internal::WatchedCall call;
  const auto host = Locate(file_name, flags);
  const std::u16string windows_path = host ? ToWindowsPath(*host) : std::u16string();
  if (!host || winapi_internal::InjectedFailure("module_load_failures", windows_path)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::vector<void*> dependencies;
  if (flags & LOAD_WITH_ALTERED_SEARCH_PATH) {
    std::vector<fs::path> visited{*host};
    OpenDependenciesFrom(ToWindowsPath(host->parent_path()), *host, dependencies, visited);
  }
  void* library = nullptr;
  {
    const winapi_internal::OutsideWatchedCall entry_points;
    library = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
    for (void* dependency : dependencies) dlclose(dependency);
  }
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(Table().mutex);
  return ToHandle(Adopt(library, windows_path, true));
}

HMODULE WINAPI LoadLibraryW(LPCWSTR file_name) { return LoadLibraryExW(file_name, nullptr, 0); }

BOOL WINAPI FreeLibrary(HMODULE handle) {
  auto& table = Table();
  std::unique_lock lock(table.mutex);
  Module* module = FromHandle(handle);
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (module->pinned || --module->references > 0) return TRUE;
  table.by_library.erase(module->library);
  lock.unlock();
  dlclose(module->library);
  delete module;
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR name) {
  void* library = nullptr;
  {
    std::lock_guard lock(Table().mutex);
    if (Module* module = FromHandle(handle)) library = module->library;
  }
  void* symbol = library && name ? dlsym(library, name) : nullptr;
  if (!symbol) {
    SetLastError(library ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD WINAPI GetModuleFileNameW(HMODULE handle, LPWSTR file_name, DWORD size) {
  std::u16string path;
  if (!handle) {
    path = ToWindowsPath(ProcessImage());
  } else {
    std::lock_guard lock(Table().mutex);
    Module* module = FromHandle(handle);
    if (!module) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = module->windows_path;
  }
  if (!file_name || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // As Windows does: a path that does not fit is cut, terminated, and the full size answered.
  const DWORD copied = static_cast<DWORD>(std::min<std::size_t>(path.size(), size - 1));
  std::copy_n(path.data(), copied, file_name);
  file_name[copied] = 0;
  if (copied < path.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return copied;
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* result) {
  if (!result) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *result = nullptr;
  std::string host;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(name), &info) || !info.dli_fname) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    host = info.dli_fname;
  } else if (name) {
    const auto mapped = winapi_internal::MapPath(Qualify(name));
    if (mapped) host = mapped->string();
  }
  void* library = host.empty() ? nullptr : dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard lock(Table().mutex);
  const bool counted =
      !(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN));
  *result = ToHandle(Adopt(library, ToWindowsPath(host), counted));
  return TRUE;
}
