#include "core/registry_helpers.h"

#include <utility>

namespace faxapi {
namespace {

// An open registry key, closed when it goes.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool Open(HKEY root, const WString& sub_key, REGSAM access) {
    return RegOpenKeyExW(root, sub_key.c_str(), 0, access, &key_) == ERROR_SUCCESS;
  }
  bool Create(HKEY root, const WString& sub_key) {
    return RegCreateKeyExW(root, sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS;
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens sub_key for reading and asks for the value's size: true when the value has the type
// wanted and at least one byte.
bool OpenValueOfType(OpenKey& key, HKEY root, const WString& sub_key, const WString& name,
                     DWORD wanted, DWORD& size) {
  DWORD type = REG_NONE;
  size = 0;
  return key.Open(root, sub_key, KEY_READ) &&
         RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size) ==
             ERROR_SUCCESS &&
         type == wanted && size != 0;
}

bool Write(HKEY root, const WString& sub_key, const WString& name, DWORD type, const BYTE* data,
           DWORD size) {
  if (sub_key.empty()) return false;
  OpenKey key;
  return key.Create(root, sub_key) &&
         RegSetValueExW(key.get(), name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

}  // namespace

bool RegistryReadDword(HKEY root, const WString& sub_key, const WString& name, DWORD* value) {
  if (sub_key.empty() || !value) return false;
  OpenKey key;
  if (!key.Open(root, sub_key, KEY_READ)) return false;
  DWORD read = 0;
  DWORD type = REG_NONE;
  DWORD size = sizeof read;
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&read),
                       &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return false;
  }
  *value = read;
  return true;
}

bool RegistryReadString(HKEY root, const WString& sub_key, const WString& name, WString& value) {
  if (sub_key.empty()) return false;
  try {
    OpenKey key;
    DWORD size = 0;
    if (!OpenValueOfType(key, root, sub_key, name, REG_SZ, size)) return false;
    // Two zero bytes more than the value, so that a text stored without its NUL ends too.
    std::vector<WCHAR> buffer((size + 2 + 1) / 2, 0);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS) {
      return false;
    }
    value.assign(buffer.data());
    return true;
  } catch (...) {
    return false;
  }
}

bool RegistryReadBinary(HKEY root, const WString& sub_key, const WString& name,
                        std::vector<BYTE>& value) {
  if (sub_key.empty()) return false;
  try {
    OpenKey key;
    DWORD size = 0;
    if (!OpenValueOfType(key, root, sub_key, name, REG_BINARY, size)) return false;
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, bytes.data(), &size) !=
        ERROR_SUCCESS) {
      return false;
    }
    bytes.resize(size);
    value = std::move(bytes);
    return true;
  } catch (...) {
    return false;
  }
}

bool RegistryWriteDword(HKEY root, const WString& sub_key, const WString& name, DWORD value) {
  return Write(root, sub_key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool RegistryWriteString(HKEY root, const WString& sub_key, const WString& name,
                         const WString& value) {
  return Write(root, sub_key, name, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
               static_cast<DWORD>(value.size() * sizeof(WCHAR)));
}

bool RegistryWriteBinary(HKEY root, const WString& sub_key, const WString& name, const BYTE* data,
                         DWORD length) {
  if (!data) return false;
  return Write(root, sub_key, name, REG_BINARY, data, length);
}

bool RegistryDeleteValue(HKEY root, const WString& sub_key, const WString& name) {
  if (sub_key.empty()) return false;
  OpenKey key;
  return key.Open(root, sub_key, KEY_WRITE) &&
         RegDeleteValueW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

}  // namespace faxapi
