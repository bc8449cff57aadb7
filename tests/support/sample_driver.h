// The built sample driver on the test's machine, installed as faxapi-machine install-sample does.
#pragma once

#include <string>
#include <vector>

namespace faxapi::testing {

inline constexpr char16_t kSampleDriverFolder[] =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
inline constexpr char16_t kSampleDriverName[] = u"TOLVA FAX Sample";
inline constexpr char16_t kSampleConfigModule[] =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tolvfxui.dll";
inline constexpr char kSamplePrinter[] = "TOLVA FAX";

// Runs faxapi-machine with the arguments (each passed as one word); answers its exit code.
int RunMachineTool(const std::vector<std::string>& arguments);

// A run of faxapi-machine whose output is kept: the exit code (-1 when it did not exit) and what
// it wrote to its standard output and error.
struct MachineToolRun {
  int code = -1;
  std::string output;
};
MachineToolRun RunMachineToolForOutput(const std::vector<std::string>& arguments);
// The same for another program of the build, run on the machine of FAXAPI_MACHINE.
MachineToolRun RunProgramForOutput(const std::string& program,
                                   const std::vector<std::string>& arguments);

// Installs the sample driver into the machine of FAXAPI_MACHINE with a fax printer of this name
// ("PDL" "TELDOC" and "PrinterDirectoryName" set); throws when the tool fails.
void InstallSampleDriver(const std::string& printer = kSamplePrinter);

}  // namespace faxapi::testing
