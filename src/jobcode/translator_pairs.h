// The two fixed pairs of parameter strings of the job-code translator. They are settings of the
// build (cmake/TranslatorPairs.cmake) and lie masked in the binary.
#pragma once

#include <cstddef>

#include "core/secret_memory.h"
#include "jobcode/jobcode_module.h"
#include "jobcode/translator_pairs_data.h"

namespace faxapi {

// One pair as NUL-terminated texts, unmasked for one use and wiped when it goes.
class TranslatorPair {
 public:
  // The stored-value pair: the job-code values and the stored device settings.
  static TranslatorPair StoredValue() {
    return TranslatorPair(translator_pairs::kStoredValueFirst,
                          translator_pairs::kStoredValueSecond);
  }
  // The pair that decodes the cached login password.
  static TranslatorPair CachedPassword() {
    return TranslatorPair(translator_pairs::kCachedPasswordFirst,
                          translator_pairs::kCachedPasswordSecond);
  }

  ~TranslatorPair() {
    WipeSecret(first_, sizeof first_);
    WipeSecret(second_, sizeof second_);
  }
  TranslatorPair(const TranslatorPair&) = delete;
  TranslatorPair& operator=(const TranslatorPair&) = delete;

  const char* first() const { return first_; }
  const char* second() const { return second_; }

 private:
  template <std::size_t First, std::size_t Second>
  TranslatorPair(const unsigned char (&first)[First], const unsigned char (&second)[Second]) {
    static_assert(First <= kPairFirstMax && Second <= kPairSecondMax);
    Unmask(first, First, first_);
    Unmask(second, Second, second_);
  }

  // The build masks byte i with 0xA5 + 31 * i, modulo 256.
  static void Unmask(const unsigned char* masked, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = static_cast<char>(masked[i] ^ static_cast<unsigned char>(0xA5 + 31 * i));
    }
  }

  char first_[kPairFirstMax + 1] = {};
  char second_[kPairSecondMax + 1] = {};
};

}  // namespace faxapi
