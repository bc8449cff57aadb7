// The registry: one JSON state file per hive under registry/ in the machine folder.
//
// A hive file maps each key's upper-cased path to {"name": path as created, "values": {upper-cased
// value name: {"name", "type", "data" (hexadecimal bytes)}}}. The root of a hive always exists.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine.h"

namespace {
namespace fs = std::filesystem;
using winapi_internal::FromUtf8;
using winapi_internal::ToUtf8;
using winapi_internal::UpperName;

struct OpenKey {
  fs::path hive;
  std::u16string path;  // as created, components joined by "\"
  REGSAM access = 0;
};

struct KeyTable {
  std::mutex mutex;
  std::uintptr_t next = 0x1000;
  std::map<std::uintptr_t, OpenKey> keys;
};

KeyTable& Keys() {
  static auto* table = new KeyTable;  // usable by static destructors
  return *table;
}

// File names keep letters, digits, "-", "_" and "."; other bytes are written as %XX.
std::string FileNameOf(std::u16string_view name) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : ToUtf8(UpperName(name))) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
        c == '_' || (c == '.' && !out.empty())) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out.empty() ? std::string("%") : out;
}

fs::path RegistryFolder() { return winapi_internal::MachineFolder() / "registry"; }

fs::path UserHive(std::u16string_view user) {
  return RegistryFolder() / "HKEY_CURRENT_USER" / (FileNameOf(user) + ".json");
}

// The user of the calling thread, as GetUserNameW answers it.
std::u16string ThreadUserName() {
  WCHAR name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  if (GetUserNameW(name, &size)) return name;
  return winapi_internal::Settings()->user_name;
}

std::optional<OpenKey> Resolve(HKEY key) {
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  if (key == HKEY_CURRENT_USER) {
    // As the predefined key of a process: the hive of the process's own user.
    return OpenKey{UserHive(winapi_internal::Settings()->user_name), u"", KEY_ALL_ACCESS};
  }
  if (key == HKEY_LOCAL_MACHINE) {
    return OpenKey{RegistryFolder() / "HKEY_LOCAL_MACHINE.json", u"", KEY_ALL_ACCESS};
  }
  auto& table = Keys();
  std::lock_guard lock(table.mutex);
  const auto found = table.keys.find(value);
  if (found == table.keys.end()) return std::nullopt;
  return found->second;
}

HKEY AddKey(OpenKey key) {
  auto& table = Keys();
  std::lock_guard lock(table.mutex);
  const std::uintptr_t value = table.next++;
  table.keys.emplace(value, std::move(key));
  return reinterpret_cast<HKEY>(value);
}

// Appends sub_key's components to path; empty components are skipped.
std::u16string Join(const std::u16string& path, LPCWSTR sub_key) {
  std::u16string out = path;
  std::u16string component;
  const auto flush = [&] {
    if (component.empty()) return;
    if (!out.empty()) out += u'\\';
    out += component;
    component.clear();
  };
  for (const WCHAR* c = sub_key; c && *c; ++c) {
    if (*c == u'\\') {
      flush();
    } else {
      component += *c;
    }
  }
  flush();
  return out;
}

std::string KeyId(const std::u16string& path) { return ToUtf8(UpperName(path)); }

std::string ValueId(LPCWSTR name) { return ToUtf8(UpperName(name ? name : u"")); }

bool KeyExists(const Json::Value& hive, const std::u16string& path) {
  return path.empty() || (hive.isObject() && hive.isMember(KeyId(path)));
}

std::string ToHex(const BYTE* data, DWORD size) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (DWORD i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

std::vector<BYTE> FromHex(const std::string& text) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::vector<BYTE> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<BYTE>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  }
  return out;
}

LONG Open(const OpenKey& parent, LPCWSTR sub_key, REGSAM access, PHKEY result) {
  const std::u16string path = Join(parent.path, sub_key);
  if (!KeyExists(winapi_internal::ReadJsonFile(parent.hive), path)) return ERROR_FILE_NOT_FOUND;
  *result = AddKey(OpenKey{parent.hive, path, access});
  return ERROR_SUCCESS;
}

}  // namespace

LONG WINAPI RegOpenCurrentUser(REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = AddKey(OpenKey{UserHive(ThreadUserName()), u"", access});
  return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  return Open(*parent, sub_key, access, result);
}

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM access,
                            LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  const std::u16string path = Join(parent->path, sub_key);
  bool created = false;
  const bool written = winapi_internal::UpdateJsonFile(parent->hive, [&](Json::Value& hive) {
    if (!hive.isObject()) hive = Json::Value(Json::objectValue);
    // Every missing key along the path is made, as the registry does.
    std::u16string prefix;
    for (std::size_t start = 0; start < path.size();) {
      const std::size_t end = std::min(path.find(u'\\', start), path.size());
      prefix = path.substr(0, end);
      const std::string id = KeyId(prefix);
      if (!hive.isMember(id)) {
        Json::Value& entry = hive[id];
        entry["name"] = ToUtf8(prefix);
        entry["values"] = Json::Value(Json::objectValue);
        created = true;
      }
      start = end + 1;
    }
  });
  if (!written) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = AddKey(OpenKey{parent->hive, path, access});
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  const auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Json::Value hive = winapi_internal::ReadJsonFile(open->hive);
  if (!KeyExists(hive, open->path)) return ERROR_KEY_DELETED;
  if (!hive.isObject()) hive = Json::Value(Json::objectValue);
  const Json::Value& values = hive[KeyId(open->path)]["values"];
  const std::string id = ValueId(value_name);
  if (!values.isObject() || !values.isMember(id)) return ERROR_FILE_NOT_FOUND;
  const Json::Value& value = values[id];
  const std::vector<BYTE> bytes = FromHex(value["data"].asString());
  if (type) *type = value["type"].asUInt();
  if (!size) return ERROR_SUCCESS;
  const DWORD available = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (available < bytes.size()) return ERROR_MORE_DATA;
  std::copy(bytes.begin(), bytes.end(), data);
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type,
                           const BYTE* data, DWORD size) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  if (!data && size) return ERROR_NOACCESS;
  // A text whose size leaves out its terminator gets it counted when the caller's next unit is
  // the terminator, as Windows does.
  if ((type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) && size >= sizeof(WCHAR)) {
    const WCHAR* text = reinterpret_cast<const WCHAR*>(data);
    if (text[size / sizeof(WCHAR) - 1] != 0 && text[size / sizeof(WCHAR)] == 0) {
      size += sizeof(WCHAR);
    }
  }
  const auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (winapi_internal::InjectedFailure("registry_write_failures", value_name ? value_name : u"")) {
    return ERROR_ACCESS_DENIED;
  }
  LONG status = ERROR_SUCCESS;
  const bool written = winapi_internal::UpdateJsonFile(open->hive, [&](Json::Value& hive) {
    if (!hive.isObject()) hive = Json::Value(Json::objectValue);
    const std::string key_id = KeyId(open->path);
    if (!open->path.empty() && !hive.isMember(key_id)) {
      status = ERROR_KEY_DELETED;
      return;
    }
    Json::Value& entry = hive[key_id];
    if (open->path.empty()) entry["name"] = "";
    Json::Value& value = entry["values"][ValueId(value_name)];
    value["name"] = ToUtf8(value_name ? value_name : u"");
    value["type"] = type;
    value["data"] = ToHex(data, size);
  });
  if (!written) return ERROR_ACCESS_DENIED;
  return status;
}

LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  const auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  LONG status = ERROR_SUCCESS;
  const bool written = winapi_internal::UpdateJsonFile(open->hive, [&](Json::Value& hive) {
    const std::string key_id = KeyId(open->path);
    const std::string id = ValueId(value_name);
    if (!open->path.empty() && !(hive.isObject() && hive.isMember(key_id))) {
      status = ERROR_KEY_DELETED;
      return;
    }
    if (!hive.isObject() || !hive[key_id]["values"].isMember(id)) {
      status = ERROR_FILE_NOT_FOUND;
      return;
    }
    hive[key_id]["values"].removeMember(id);
  });
  if (!written) return ERROR_ACCESS_DENIED;
  return status;
}

LONG WINAPI RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  auto& table = Keys();
  std::lock_guard lock(table.mutex);
  return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                 : ERROR_INVALID_HANDLE;
}
