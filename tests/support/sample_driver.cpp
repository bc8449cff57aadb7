#include "sample_driver.h"

#include <sys/wait.h>

#include <cstdio>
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

// The shell command that runs the program with the arguments.
std::string Command(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = Quote(program);
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  return command;
}

int ExitCode(int status) { return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

int RunMachineTool(const std::vector<std::string>& arguments) {
  return ExitCode(std::system(Command(FAXAPI_MACHINE_TOOL, arguments).c_str()));
}

MachineToolRun RunMachineToolForOutput(const std::vector<std::string>& arguments) {
  return RunProgramForOutput(FAXAPI_MACHINE_TOOL, arguments);
}

MachineToolRun RunProgramForOutput(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  MachineToolRun run;
  FILE* pipe = ::popen((Command(program, arguments) + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
    run.output.append(chunk, n);
  run.code = ExitCode(::pclose(pipe));
  return run;
}

void InstallSampleDriver(const std::string& printer) {
  const std::string machine = winapi_internal::MachineFolder().string();
  const MachineToolRun run =
      RunMachineToolForOutput({"install-sample", machine, "--printer", printer});
  if (run.code != 0)
    throw std::runtime_error("faxapi-machine install-sample failed: " + run.output);
}

}  // namespace faxapi::testing
