/*
 * Hands out one function-local static machine whose two log files are symlinks to /dev/null, made
 * once before the first caller gets it.
 */
#include "fuzz_machine.h"

#include <filesystem>

namespace faxapi::fuzz {

faxapi::testing::ScopedMachine& Machine() {
  static faxapi::testing::ScopedMachine machine;
  static const bool quiet = [] {
    std::filesystem::create_symlink("/dev/null", machine.folder() / "debug_output.log");
    std::filesystem::create_symlink("/dev/null", machine.folder() / "message_boxes.log");
    return true;
  }();
  (void)quiet;
  return machine;
}

}  // namespace faxapi::fuzz
