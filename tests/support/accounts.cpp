#include "support/accounts.h"

#include <vector>

namespace faxapi::testing {

std::string SidText(PSID sid) {
  if (!sid || !IsValidSid(sid)) return "invalid";
  const auto* bytes = static_cast<const BYTE*>(sid);
  unsigned long long authority = 0;
  for (int i = 2; i < 8; ++i) authority = (authority << 8) | bytes[i];
  std::string text = "S-" + std::to_string(bytes[0]) + "-" + std::to_string(authority);
  const auto* sub_authorities = static_cast<const SID*>(sid)->SubAuthority;
  for (BYTE i = 0; i < bytes[1]; ++i) text += "-" + std::to_string(sub_authorities[i]);
  return text;
}

std::string OwnerOf(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
  CloseHandle(file);
  if (result != ERROR_SUCCESS) return {};
  std::string text = SidText(owner);
  LocalFree(descriptor);
  return text;
}

std::string CurrentUserSidText() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  std::vector<BYTE> buffer(length);
  std::string text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), length, &length)) {
    text = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  CloseHandle(token);
  return text;
}

}  // namespace faxapi::testing
