// The calling thread's security token, for the token calls and the tests.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace winapi_internal {

struct Token {
  std::u16string user_name;
  TOKEN_TYPE type = TokenImpersonation;
};

// The calling thread's own token, null while it runs as the process user.
std::shared_ptr<const Token> ThreadToken();
void SetThreadTokenOf(std::shared_ptr<const Token> token);

// Tests: the calling thread runs as user_name from now on, as if a server had impersonated that
// client; an empty name gives the thread back the process user.
void ImpersonateUserForTesting(const std::u16string& user_name,
                               TOKEN_TYPE type = TokenImpersonation);

}  // namespace winapi_internal
