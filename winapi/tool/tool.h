// Shared parts of the machine tool's commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace faxapi_machine {

// Bad input: main prints the message with the command's usage and exits with 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command's arguments. Take the options first, then the positional arguments, then Finish.
class Arguments {
 public:
  explicit Arguments(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

  // "--name VALUE", at most once.
  std::optional<std::string> Option(const std::string& name);
  // "--name VALUE", any number of times, in order.
  std::vector<std::string> Options(const std::string& name);
  // The next positional argument; what names it in the message when it is missing.
  std::string Take(const std::string& what);
  // Fails on anything left over.
  void Finish() const;

 private:
  std::vector<std::string> tokens_;
};

// Decimal or 0x-prefixed hexadecimal, 32 bits.
std::uint32_t ParseNumber(const std::string& text, const std::string& what);
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file);

// Makes dir the machine of this process (FAXAPI_MACHINE); unless creating, dir must be a machine
// folder already.
void UseMachine(const std::string& dir, bool create = false);

#define COMMAND(name, function, arguments, summary) int function(Arguments& args);
#include "commands.def"
#undef COMMAND

}  // namespace faxapi_machine
