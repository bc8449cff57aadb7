#include "core/accounts.h"

namespace faxapi {
namespace {

// The token of the calling thread, else of the process, opened for queries; null without one.
HANDLE OpenUserToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
  return nullptr;
}

// Whether sid is the well-known SID of the NT authority with the given sub-authorities.
bool IsNtSid(PSID sid, BYTE count, DWORD first, DWORD second) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID known = nullptr;
  if (!sid || !IsValidSid(sid) ||
      !AllocateAndInitializeSid(&nt, count, first, second, 0, 0, 0, 0, 0, 0, &known)) {
    return false;
  }
  const bool equal = EqualSid(sid, known) != FALSE;
  FreeSid(known);
  return equal;
}

bool IsLocalSystemSid(PSID sid) { return IsNtSid(sid, 1, SECURITY_LOCAL_SYSTEM_RID, 0); }

}  // namespace

std::vector<BYTE> CurrentUserSid() {
  HANDLE token = OpenUserToken();
  if (!token) return {};
  std::vector<BYTE> sid;
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &length);
  std::vector<BYTE> information(length);
  if (length >= sizeof(TOKEN_USER) &&
      GetTokenInformation(token, TokenUser, information.data(), length, &length)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
    if (IsValidSid(user)) {
      const auto* bytes = static_cast<const BYTE*>(user);
      sid.assign(bytes, bytes + GetLengthSid(user));
    }
  }
  CloseHandle(token);
  return sid;
}

bool IsLocalSystemAccount() {
  std::vector<BYTE> sid = CurrentUserSid();
  return !sid.empty() && IsLocalSystemSid(sid.data());
}

bool IsTrustedOwner(PSID owner) {
  if (!owner || !IsValidSid(owner)) return false;
  if (IsLocalSystemSid(owner) ||
      IsNtSid(owner, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS)) {
    return true;
  }
  std::vector<BYTE> user = CurrentUserSid();
  return !user.empty() && EqualSid(owner, user.data()) != FALSE;
}

}  // namespace faxapi
