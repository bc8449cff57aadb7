#include "core/system_environment.h"

#include <cstdio>

#include "core/platform.h"

namespace faxapi {
namespace {

WString PlainUserName() {
  WCHAR name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return WString();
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

WString ImpersonationAwareUserName() {
  if (IsImpersonatingThread()) return PlainUserName();
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token) || !token) {
    return PlainUserName();
  }
  WString name;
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

WString SpecialFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, TRUE)) return WString();
  return path;
}

}  // namespace

WString SystemEnvironment::GetUserName(bool plain) const {
  try {
    return plain ? PlainUserName() : ImpersonationAwareUserName();
  } catch (...) {
    return WString();
  }
}

WString SystemEnvironment::GetUILanguageId() const {
  try {
    LANGID language = 0;
    try {
      language = GetUserDefaultUILanguage();
    } catch (...) {
      language = 0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(language));
    return WString(text, text + 6);
  } catch (...) {
    return WString();
  }
}

WString SystemEnvironment::GetDocumentsFolder() const {
  try {
    return SpecialFolder(CSIDL_PERSONAL);
  } catch (...) {
    return WString();
  }
}

WString SystemEnvironment::GetCommonDocumentsFolder() const {
  try {
    return SpecialFolder(CSIDL_COMMON_DOCUMENTS);
  } catch (...) {
    return WString();
  }
}

WString SystemEnvironment::GetCommonAppDataFolder() const {
  try {
    return SpecialFolder(CSIDL_COMMON_APPDATA);
  } catch (...) {
    return WString();
  }
}

}  // namespace faxapi
