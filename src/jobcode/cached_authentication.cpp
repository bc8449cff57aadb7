#include "jobcode/cached_authentication.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/callback_buffer.h"
#include "core/registry_helpers.h"
#include "core/wide_text.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/translator_pairs.h"

namespace faxapi {
namespace {

// The decoded password: its bytes up to the first NUL, in the system code page.
WString PasswordText(const CallbackBuffer& decoded) {
  if (!decoded.data || decoded.size == 0) return {};
  const auto* begin = reinterpret_cast<const char*>(decoded.data);
  const std::string_view bytes(begin, decoded.size);
  return AnsiToWide(bytes.substr(0, bytes.find('\0')));
}

}  // namespace

int GetCachedAuthentication(HMODULE configuration_module, WString& user_name, WString& password) {
  if (!configuration_module) return 2;
  try {
    const std::unique_ptr<JobCodeTranslator> translator(
        JobCodeTranslator::Create(configuration_module));
    if (!translator) return 2;
    user_name.clear();
    password.clear();

    WString cached_name;
    if (!RegistryReadString(HKEY_CURRENT_USER, kAuthenticationCacheKey, kAuthUserNameCacheValue,
                            cached_name)) {
      return 2;
    }
    std::vector<BYTE> encoded;
    if (!RegistryReadBinary(HKEY_CURRENT_USER, kAuthenticationCacheKey, kAuthPasswordCacheValue,
                            encoded)) {
      return 2;
    }
    const TranslatorPair pair = TranslatorPair::CachedPassword();
    const CallbackBuffer decoded =
        translator->DecodeWithParams(CallbackBuffer(encoded), pair.first(), pair.second());
    password = PasswordText(decoded);
    user_name = std::move(cached_name);
    return 0;
  } catch (...) {
    user_name.clear();
    password.clear();
    return 2;
  }
}

}  // namespace faxapi
