// Watches what the process frees: this binary replaces the global operator new and delete, and
// while a watch lives, every block that operator delete frees is searched for its patterns
// first, except the blocks that the platform stand-in frees itself. The binary holds only the
// tests that need it.
#pragma once

#include <string>
#include <vector>

namespace faxapi::testing {

class FreedMemoryWatch {
 public:
  // Byte patterns, e.g. a text in UTF-16 and in its narrow form. One watch at a time.
  explicit FreedMemoryWatch(std::vector<std::string> patterns);
  ~FreedMemoryWatch();
  FreedMemoryWatch(const FreedMemoryWatch&) = delete;
  FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

  // The blocks freed so far that held a pattern.
  int hits() const;

 private:
  std::vector<std::string> patterns_;
};

// The text's bytes as UTF-16 units, little-endian, and as they are.
std::vector<std::string> TextPatterns(const char* ascii);

}  // namespace faxapi::testing
