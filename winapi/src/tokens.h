// The calling thread's security token, for the token calls and the tests.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace winapi_internal {

struct Token {
  std::u16string user_name;
  TOKEN_TYPE type = TokenImpersonation;
  std::vector<BYTE> user_sid;
};

// The calling thread's own token, null while it runs as the process user.
std::shared_ptr<const Token> ThreadToken();
void SetThreadTokenOf(std::shared_ptr<const Token> token);
// The process's primary token: the machine's user (machine.json "user_name", "user_sid").
std::shared_ptr<const Token> ProcessToken();
// The SID of the user the calling thread runs as: its own token's, else the process's.
std::vector<BYTE> CurrentUserSid();

// The SID of an account of the machine by name: the machine's user, a well-known account, or
// for any other name a local user's SID made from the name, the same for every process.
std::vector<BYTE> AccountSid(std::u16string_view name);
// The SID written as text ("S-1-5-18"); empty when the text is not one.
std::vector<BYTE> SidFromText(std::string_view text);

// Tests: the calling thread runs as user_name from now on, as if a server had impersonated that
// client; an empty name gives the thread back the process user. The user's SID is sid_text when
// given, else the account's of that name.
void ImpersonateUserForTesting(const std::u16string& user_name,
                               TOKEN_TYPE type = TokenImpersonation,
                               std::string_view sid_text = {});

}  // namespace winapi_internal
