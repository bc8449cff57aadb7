// The user and the threads' tokens. The process runs as the machine's user; a thread runs as
// another user while it holds an impersonation token.
#include <windows.h>

#include <algorithm>

#include "handles.h"
#include "machine.h"
#include "tokens.h"

namespace winapi_internal {
namespace {

thread_local std::shared_ptr<const Token> thread_token;

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

class TokenHandle : public KernelObject {
 public:
  TokenHandle(std::shared_ptr<const Token> token, DWORD access)
      : token_(std::move(token)), access_(access) {}
  const std::shared_ptr<const Token>& token() const { return token_; }
  // Whether the handle was opened with every right of rights; else ERROR_ACCESS_DENIED is set.
  bool Allows(DWORD rights) const {
    if ((access_ & rights) == rights) return true;
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }

 private:
  std::shared_ptr<const Token> token_;
  DWORD access_;
};

}  // namespace

std::shared_ptr<const Token> ThreadToken() { return thread_token; }
void SetThreadTokenOf(std::shared_ptr<const Token> token) { thread_token = std::move(token); }

std::shared_ptr<const Token> ProcessToken() {
  const std::u16string user_name = Settings()->user_name;
  return std::make_shared<const Token>(Token{user_name, TokenPrimary, AccountSid(user_name)});
}

std::vector<BYTE> CurrentUserSid() {
  const auto token = ThreadToken();
  return token ? token->user_sid : ProcessToken()->user_sid;
}

void ImpersonateUserForTesting(const std::u16string& user_name, TOKEN_TYPE type,
                               std::string_view sid_text) {
  if (user_name.empty()) {
    SetThreadTokenOf(nullptr);
    return;
  }
  std::vector<BYTE> sid = sid_text.empty() ? AccountSid(user_name) : SidFromText(sid_text);
  SetThreadTokenOf(std::make_shared<const Token>(Token{user_name, type, std::move(sid)}));
}

}  // namespace winapi_internal

using winapi_internal::FindHandleOf;
using winapi_internal::TokenHandle;

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto token = winapi_internal::ThreadToken();
  const std::u16string name = token ? token->user_name : winapi_internal::Settings()->user_name;
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *size = needed;
  return TRUE;
}

HANDLE WINAPI GetCurrentThread() { return winapi_internal::kCurrentThread; }
HANDLE WINAPI GetCurrentProcess() { return winapi_internal::kCurrentProcess; }

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
  if (process != winapi_internal::kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = winapi_internal::InsertHandle(
      std::make_shared<TokenHandle>(winapi_internal::ProcessToken(), desired_access));
  return TRUE;
}

// Only the calling thread's pseudo handle names a thread on the stand-in machine.
BOOL WINAPI OpenThreadToken(HANDLE thread, DWORD desired_access, BOOL, PHANDLE token) {
  if (thread != winapi_internal::kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!token) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto current = winapi_internal::ThreadToken();
  if (!current) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *token = winapi_internal::InsertHandle(
      std::make_shared<TokenHandle>(std::move(current), desired_access));
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS information_class,
                                LPVOID information, DWORD length, PDWORD return_length) {
  const auto handle = FindHandleOf<TokenHandle>(token);
  if (!handle) return FALSE;
  if ((information_class != TokenType && information_class != TokenUser) || !return_length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!handle->Allows(TOKEN_QUERY)) return FALSE;
  const std::vector<BYTE>& sid = handle->token()->user_sid;
  const DWORD needed = information_class == TokenType
                           ? sizeof(TOKEN_TYPE)
                           : static_cast<DWORD>(sizeof(TOKEN_USER) + sid.size());
  *return_length = needed;
  if (!information || length < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (information_class == TokenType) {
    *static_cast<TOKEN_TYPE*>(information) = handle->token()->type;
    return TRUE;
  }
  auto* user = static_cast<TOKEN_USER*>(information);
  BYTE* sid_copy = static_cast<BYTE*>(information) + sizeof(TOKEN_USER);
  std::copy(sid.begin(), sid.end(), sid_copy);
  *user = TOKEN_USER{{sid_copy, 0}};
  return TRUE;
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  const auto handle = FindHandleOf<TokenHandle>(token);
  if (!handle) return FALSE;
  // A primary token is duplicated for the thread; an impersonation token is taken as it is.
  const DWORD needed =
      TOKEN_QUERY | (handle->token()->type == TokenPrimary ? TOKEN_DUPLICATE : TOKEN_IMPERSONATE);
  if (!handle->Allows(needed)) return FALSE;
  winapi_internal::SetThreadTokenOf(
      std::make_shared<const winapi_internal::Token>(winapi_internal::Token{
          handle->token()->user_name, TokenImpersonation, handle->token()->user_sid}));
  return TRUE;
}

BOOL WINAPI SetThreadToken(PHANDLE thread, HANDLE token) {
  if (thread && *thread != winapi_internal::kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!token) {
    winapi_internal::SetThreadTokenOf(nullptr);
    return TRUE;
  }
  const auto handle = FindHandleOf<TokenHandle>(token);
  if (!handle || !handle->Allows(TOKEN_IMPERSONATE)) return FALSE;
  winapi_internal::SetThreadTokenOf(handle->token());
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  winapi_internal::SetThreadTokenOf(nullptr);
  return TRUE;
}
