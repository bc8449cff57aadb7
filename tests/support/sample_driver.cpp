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

namespace {

// Runs a command of faxapi-machine on the machine of FAXAPI_MACHINE; throws when it fails.
void RunOnMachine(const std::string& command, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {command, winapi_internal::MachineFolder().string()});
  const MachineToolRun run = RunMachineToolForOutput(arguments);
  if (run.code != 0)
    throw std::runtime_error("faxapi-machine " + command + " failed: " + run.output);
}

}  // namespace

void InstallSampleDriver(const std::string& printer, const std::string& port) {
  std::vector<std::string> arguments{"--printer", printer};
  if (!port.empty()) arguments.insert(arguments.end(), {"--port", port});
  RunOnMachine("install-sample", arguments);
}

void AddTcpPort(const std::string& name, const std::string& host) {
  RunOnMachine("add-port", {name, "--tcp-host", host});
}

void AddPortMonitorPort(const std::string& name, const std::string& address) {
  RunOnMachine("add-port", {name, "--monitor-address", address});
}

void AddWebServicesPort(const std::string& name, const std::string& device_id,
                        const std::string& service_address, const std::string& ip_address) {
  RunOnMachine("add-port", {name, "--device-id", device_id});
  RunOnMachine("add-device", {"--global-identity", device_id, "--service-address", service_address,
                              "--ip-address", ip_address});
}

}  // namespace faxapi::testing
