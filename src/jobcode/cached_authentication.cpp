#include "jobcode/cached_authentication.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/callback_buffer.h"
#include "core/module_ini.h"
#include "core/registry_helpers.h"
#include "core/wide_text.h"
#include "jobcode/job_code_translator.h"

namespace faxapi {
namespace {

constexpr WCHAR kSection[] = WT("common_scope");
constexpr std::size_t kFirstMax = 8;
constexpr std::size_t kSecondMax = 7;

void Wipe(void* data, std::size_t length) {
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = 0;
}

// Clears a text that held a secret before it goes.
class SecretText {
 public:
  ~SecretText() { Wipe(text_.data(), text_.size() * sizeof(WCHAR)); }
  WString& get() { return text_; }

 private:
  WString text_;
};

// One parameter string of the pair: ASCII of 1 to max bytes, NUL-terminated.
bool ReadPairString(HMODULE module, const WCHAR* key, std::size_t max, char* out) {
  SecretText value;
  value.get() = ReadModuleIni(module, key, kSection);
  if (value.get().empty() || value.get().size() > max) return false;
  for (std::size_t i = 0; i < value.get().size(); ++i) {
    if (value.get()[i] >= 0x80) return false;
    out[i] = static_cast<char>(value.get()[i]);
  }
  return true;
}

// The pair that decodes the cached password, cleared when it goes.
class PasswordPair {
 public:
  explicit PasswordPair(HMODULE module)
      : valid_(ReadPairString(module, kAuthPasswordFirstKey, kFirstMax, first_) &&
               ReadPairString(module, kAuthPasswordSecondKey, kSecondMax, second_)) {}
  ~PasswordPair() {
    Wipe(first_, sizeof first_);
    Wipe(second_, sizeof second_);
  }
  PasswordPair(const PasswordPair&) = delete;
  PasswordPair& operator=(const PasswordPair&) = delete;

  bool valid() const { return valid_; }
  const char* first() const { return first_; }
  const char* second() const { return second_; }

 private:
  char first_[kFirstMax + 1] = {};
  char second_[kSecondMax + 1] = {};
  bool valid_;
};

// Clears a buffer's bytes when the scope ends.
class BufferWipe {
 public:
  explicit BufferWipe(CallbackBuffer& buffer) : buffer_(buffer) {}
  ~BufferWipe() {
    if (buffer_.data) Wipe(buffer_.data, buffer_.capacity);
  }
  BufferWipe(const BufferWipe&) = delete;
  BufferWipe& operator=(const BufferWipe&) = delete;

 private:
  CallbackBuffer& buffer_;
};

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
    const PasswordPair pair(configuration_module);
    if (pair.valid()) {
      CallbackBuffer decoded =
          translator->DecodeWithParams(CallbackBuffer(encoded), pair.first(), pair.second());
      const BufferWipe wipe(decoded);
      password = PasswordText(decoded);
    }
    user_name = std::move(cached_name);
    return 0;
  } catch (...) {
    user_name.clear();
    password.clear();
    return 2;
  }
}

}  // namespace faxapi
