// faxapi-machine: sets a stand-in machine folder up for tests, the demo and anyone trying the
// library, and shows what is in it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "tool.h"

namespace faxapi_machine {
namespace {

struct Command {
  const char* name;
  int (*run)(Arguments& args);
  const char* arguments;
  const char* summary;
};

constexpr Command kCommands[] = {
#define COMMAND(name, function, arguments, summary) {name, function, arguments, summary},
#include "commands.def"
#undef COMMAND
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: faxapi-machine COMMAND DIR ...\n\ncommands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(out, "  %s %s\n      %s\n", command.name, command.arguments, command.summary);
  }
}

int Run(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Command& command : kCommands) {
    if (command.name != std::string(argv[1])) continue;
    Arguments args(std::vector<std::string>(argv + 2, argv + argc));
    try {
      return command.run(args);
    } catch (const UsageError& error) {
      std::fprintf(stderr, "faxapi-machine %s: %s\nusage: faxapi-machine %s %s\n", command.name,
                   error.what(), command.name, command.arguments);
      return 2;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "faxapi-machine %s: %s\n", command.name, error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "faxapi-machine: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}

}  // namespace
}  // namespace faxapi_machine

int main(int argc, char** argv) { return faxapi_machine::Run(argc, argv); }
