// A regular expression shared by the whole process, compiled on first use.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace faxapi::addressbook {

class SharedRegex {
 public:
  explicit SharedRegex(std::u16string pattern);
  ~SharedRegex();
  SharedRegex(const SharedRegex&) = delete;
  SharedRegex& operator=(const SharedRegex&) = delete;

  const std::u16string& pattern() const { return pattern_; }

  // Compiles the pattern once per process, under the process's named mutex. False when the
  // mutex cannot be had or the pattern does not compile (a later call tries again).
  bool EnsureCompiled();
  // Whether the whole text matches.
  bool Match(std::u16string_view text);
  // Like Match, and fills captures with the whole match and then every group in order (an
  // unmatched group as empty text). The captures are emptied first.
  bool MatchCaptures(std::u16string_view text, std::vector<std::u16string>& captures);

 private:
  struct Compiled;

  std::u16string pattern_;
  std::unique_ptr<Compiled> compiled_;
  // Set, with release order, once compiled_ holds the compiled form.
  std::atomic<bool> ready_{false};
};

// The name of a named mutex: the text with every "\" turned into "/".
std::u16string MakeMutexName(std::u16string_view name);

}  // namespace faxapi::addressbook
