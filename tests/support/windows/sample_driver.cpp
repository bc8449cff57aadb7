// The sample driver on Windows' spooler through the setup library, ports of the test port
// monitor, and programs of the build run with their output kept.
#include "support/sample_driver.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "sample_setup.h"
#include "support/child_processes.h"
#include "support/test_machine.h"
#include "support/windows/machine_state.h"

namespace faxapi::testing {
namespace {

namespace setup = faxapi::setup;

std::wstring Widened(const std::string& text) {
  std::wstring wide(
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      static_cast<int>(wide.size()));
  return wide;
}

// One argument of a command line, quoted as the C runtime splits it.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

namespace fs = std::filesystem;

// The port of the sample printers that InstallSampleDriver adds without a port: Wine's spooler
// writes its jobs to the file PrintedOutput, in the test's scratch folder.
constexpr wchar_t kPrintPort[] = L"TOLVA_TEST_PRINT";

fs::path PrintedOutput() { return ScratchFolder() / "printed.ps"; }

// The host's path of a file of the prefix; empty when not on Wine.
std::string UnixPath(const fs::path& file) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix_path = to_unix ? to_unix(file.c_str()) : nullptr;
  if (!unix_path) return {};
  const std::string path = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return path;
}

}  // namespace

std::vector<std::string> PrintedDocuments() {
  std::vector<std::string> documents;
  std::ifstream output(PrintedOutput(), std::ios::binary);
  constexpr std::string_view kTitle = "%%Title: ";
  for (std::string line; std::getline(output, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, kTitle.size(), kTitle) == 0)
      documents.push_back(line.substr(kTitle.size()));
  }
  return documents;
}

void InstallSampleDriver(const std::string& printer, const std::string& port) {
  if (IsChildProcess()) return;  // the parent's, in place already
  // Tests replace and remove the driver's files: each test starts from the built ones.
  if (!SampleDriverCopied()) {
    setup::InstallSampleDriver();
    SampleDriverCopied() = true;
  }
  const std::wstring name = Widened(printer);
  std::wstring printer_port = Widened(port);
  if (printer_port.empty()) {
    const std::string output = UnixPath(PrintedOutput());
    printer_port = output.empty() ? L"FILE:" : kPrintPort;
    // A command, which Wine's spooler pipes each job to: the jobs of a test gather in the file.
    if (!output.empty()) setup::MapPortToFile(kPrintPort, "|cat >> '" + output + "'");
  }
  setup::InstallSamplePrinter(name, printer_port);
  RememberTestPrinter(name);
}

// Ports of the test port monitor, answering as the stand-in's ports of faxapi-machine add-port.
void AddTcpPort(const std::string& name, const std::string& host) {
  if (IsChildProcess()) return;  // the parent's, in place already
  setup::TestPortReplies replies;
  replies.tcp_host = Widened(host);
  setup::InstallTestPort(Widened(name), replies);
}

void AddPortMonitorPort(const std::string& name, const std::string& address) {
  if (IsChildProcess()) return;  // the parent's, in place already
  setup::TestPortReplies replies;
  replies.monitor_address = Widened(address);
  setup::InstallTestPort(Widened(name), replies);
}

void AddWebServicesPort(const std::string&, const std::string&, const std::string&,
                        const std::string&) {
  throw std::logic_error("no Function Discovery device can be added on Windows");
}

MachineToolRun RunProgramForOutput(const std::string& program,
                                   const std::vector<std::string>& arguments) {
  MachineToolRun run;
  std::wstring command = Quoted(Widened(program));
  for (const std::string& argument : arguments) command += L" " + Quoted(Widened(argument));
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return run;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(write);
  if (started) {
    char chunk[4096];
    DWORD count = 0;
    while (ReadFile(read, chunk, sizeof chunk, &count, nullptr) && count > 0) {
      run.output.append(chunk, count);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.code = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(read);
  return run;
}

}  // namespace faxapi::testing
