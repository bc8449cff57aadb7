#include "sample_driver.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "machine.h"

namespace faxapi::testing {
namespace {

std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

int RunMachineTool(const std::vector<std::string>& arguments) {
  std::string command = Quote(FAXAPI_MACHINE_TOOL);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void InstallSampleDriver(const std::string& printer) {
  const std::string machine = winapi_internal::MachineFolder().string();
  if (RunMachineTool({"install-sample", machine, "--printer", printer}) != 0) {
    throw std::runtime_error("faxapi-machine install-sample failed");
  }
}

}  // namespace faxapi::testing
