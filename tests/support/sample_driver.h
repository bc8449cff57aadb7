// The built sample driver on the test's machine, installed as faxapi-machine install-sample does.
#pragma once

#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi::testing {

inline constexpr WCHAR kSampleDriverFolder[] =
    WT("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\");
inline constexpr WCHAR kSampleDriverName[] = WT("TOLVA FAX Sample");
inline constexpr WCHAR kSampleConfigModule[] =
    WT("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\tolvfxui.dll");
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

// Installs the sample driver on the test's machine with a fax printer of this name ("PDL"
// "TELDOC" and "PrinterDirectoryName" set), on the port when one is named; throws on failure.
void InstallSampleDriver(const std::string& printer = kSamplePrinter, const std::string& port = {});

// Ports whose configuration gives the printer's network address: a standard TCP/IP port, a port
// of the sample port monitor, and a web-services port with the device that Function Discovery
// finds for it. These throw on failure.
void AddTcpPort(const std::string& name, const std::string& host);
void AddPortMonitorPort(const std::string& name, const std::string& address);
void AddWebServicesPort(const std::string& name, const std::string& device_id,
                        const std::string& service_address, const std::string& ip_address);

}  // namespace faxapi::testing
