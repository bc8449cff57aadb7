#include "core/system_environment.h"

#include <windows.h>

#include <cstdio>

namespace faxapi {
namespace {

std::u16string PlainUserName() {
  WCHAR name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return std::u16string();
  return name;
}

bool IsImpersonatingThread() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY, FALSE,
                       &token) ||
      !token) {
    return false;
  }
  TOKEN_TYPE type = TokenImpersonation;
  DWORD length = 0;
  GetTokenInformation(token, TokenType, &type, sizeof type, &length);
  CloseHandle(token);
  return type == TokenImpersonation;
}

std::u16string ImpersonationAwareUserName() {
  if (IsImpersonatingThread()) return PlainUserName();
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) || !token) {
    return PlainUserName();
  }
  std::u16string name;
  try {
    // Without the rights to impersonate it (the token was opened for queries only) the thread
    // still runs as the token's user.
    ImpersonateLoggedOnUser(token);
    name = PlainUserName();
  } catch (...) {
  }
  SetThreadToken(nullptr, token);  // the thread leaves with the token it came with
  CloseHandle(token);
  return name;
}

std::u16string SpecialFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) return std::u16string();
  return path;
}

}  // namespace

std::u16string SystemEnvironment::GetUserName(bool plain) const {
  try {
    return plain ? PlainUserName() : ImpersonationAwareUserName();
  } catch (...) {
    return std::u16string();
  }
}

std::u16string SystemEnvironment::GetUILanguageId() const {
  try {
    LANGID language = 0;
    try {
      language = GetUserDefaultUILanguage();
    } catch (...) {
      language = 0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(language));
    return std::u16string(text, text + 6);
  } catch (...) {
    return std::u16string();
  }
}

std::u16string SystemEnvironment::GetDocumentsFolder() const {
  try {
    return SpecialFolder(CSIDL_PERSONAL);
  } catch (...) {
    return std::u16string();
  }
}

std::u16string SystemEnvironment::GetCommonDocumentsFolder() const {
  try {
    return SpecialFolder(CSIDL_COMMON_DOCUMENTS);
  } catch (...) {
    return std::u16string();
  }
}

std::u16string SystemEnvironment::GetCommonAppDataFolder() const {
  try {
    return SpecialFolder(CSIDL_COMMON_APPDATA);
  } catch (...) {
    return std::u16string();
  }
}

}  // namespace faxapi
