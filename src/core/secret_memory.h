// Clearing memory that held a secret before it is freed or reused.
#pragma once

#include <cstddef>
#include <string>

namespace faxapi {

// Zeroes the bytes; the writes are not optimised away.
inline void WipeSecret(void* data, std::size_t length) {
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = 0;
}

// Zeroes every unit that the text's storage holds, then empties the text; its block stays.
template <typename Unit>
void WipeSecret(std::basic_string<Unit>& text) {
  text.resize(text.capacity());
  WipeSecret(text.data(), text.size() * sizeof(Unit));
  text.clear();
}

// A text that is wiped when it goes.
template <typename Unit>
class SecretString {
 public:
  SecretString() = default;
  ~SecretString() { WipeSecret(text_); }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;

  std::basic_string<Unit>& get() { return text_; }
  const std::basic_string<Unit>& get() const { return text_; }

 private:
  std::basic_string<Unit> text_;
};

}  // namespace faxapi
