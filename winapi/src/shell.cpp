// Shell folders of the stand-in machine.
#include <sys/stat.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "change_watch.h"
#include "machine.h"

// Writes the folder's path only after it has been found or created on the host. The call takes no
// buffer size, so the caller's buffer must hold MAX_PATH characters.
BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const winapi_internal::WatchedCall call;
  // Creation can be asked for by the argument or by a flag inside csidl; the mask in the switch
  // strips such flags from the folder number.
  create = create || (csidl & CSIDL_FLAG_CREATE);
  std::u16string folder;
  switch (csidl & 0xFF) {
    case CSIDL_COMMON_APPDATA:
      folder = u"C:\\ProgramData";
      break;
    case CSIDL_COMMON_DOCUMENTS:
      folder = u"C:\\Users\\Public\\Documents";
      break;
    case CSIDL_PERSONAL: {
      WCHAR user[UNLEN + 1] = {};
      DWORD size = UNLEN + 1;
      if (!GetUserNameW(user, &size)) return FALSE;
      folder = u"C:\\Users\\" + std::u16string(user) + u"\\Documents";
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  struct stat entry {};
  bool looked = false;  // only the type is needed
  const auto host = winapi_internal::MapPathText(folder, &entry, &looked);
  std::error_code error;
  // A folder that exists as written was looked at by the mapping already.
  if (!host || (!S_ISDIR(entry.st_mode) &&
                (create ? (std::filesystem::create_directories(*host, error), error.value() != 0)
                        : !std::filesystem::is_directory(*host, error)))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // ">=" leaves room for the terminator within MAX_PATH.
  if (folder.size() >= MAX_PATH) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  folder.copy(path, folder.size());
  path[folder.size()] = 0;
  return TRUE;
}

// Tries each pattern of a semicolon-separated list, skipping the blanks in front of it, as in
// "*.txt; *.doc".
BOOL WINAPI PathMatchSpecW(LPCWSTR file, LPCWSTR spec) {
  if (!file || !spec) return FALSE;
  const std::u16string_view name(file);
  std::u16string_view rest(spec);
  while (!rest.empty()) {
    const std::size_t blanks = rest.find_first_not_of(u' ');
    if (blanks == std::u16string_view::npos) break;
    rest.remove_prefix(blanks);
    const std::size_t end = rest.find(u';');
    const std::u16string_view one = rest.substr(0, end);
    // "*.*" matches names without a dot too, hence the test before the ordinary matching.
    if (one == u"*.*" || winapi_internal::MatchesSpec(one, name)) return TRUE;
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return FALSE;
}
