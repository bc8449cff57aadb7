// A regular expression shared by the whole process, compiled on first use.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace faxapi::addressbook {

class SharedRegex {
 public:
  explicit SharedRegex(WString pattern);
  ~SharedRegex();
  SharedRegex(const SharedRegex&) = delete;
  SharedRegex& operator=(const SharedRegex&) = delete;

  const WString& pattern() const { return pattern_; }

  // Compiles the pattern once per process, under the process's named mutex. False when the
  // mutex cannot be had or the pattern does not compile (a later call tries again).
  bool EnsureCompiled();
  // Whether the whole text matches.
  bool Match(WStringView text);
  // Like Match, and fills captures with the whole match and then every group in order (an
  // unmatched group as empty text). The captures are emptied first.
  bool MatchCaptures(WStringView text, std::vector<WString>& captures);

 private:
  struct Compiled;

  WString pattern_;
  std::unique_ptr<Compiled> compiled_;
  // Set, with release order, once compiled_ holds the compiled form.
  std::atomic<bool> ready_{false};
};

// The name of a named mutex: the text with every "\" turned into "/".
WString MakeMutexName(WStringView name);

}  // namespace faxapi::addressbook
