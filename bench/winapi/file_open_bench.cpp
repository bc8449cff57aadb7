// Opening and closing a file through the platform calls, as the session's reads and record
// writes do: each open takes part in the share modes.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

// state.range(0): 0 to read and share reading, 1 to write and share nothing.
void OpenAndCloseFile(benchmark::State& state) {
  ScopedMachine machine;
  std::filesystem::create_directories(machine.drive_c() / "Data");
  std::ofstream(machine.drive_c() / "Data" / "file") << "content";
  const bool write = state.range(0) == 1;
  const DWORD access = write ? GENERIC_WRITE : GENERIC_READ;
  const DWORD share = write ? 0 : FILE_SHARE_READ;
  for (auto _ : state) {
    HANDLE file = CreateFileW(u"C:\\Data\\file", access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      state.SkipWithError("the file did not open");
      break;
    }
    CloseHandle(file);
  }
}
BENCHMARK(OpenAndCloseFile)->ArgName("writing")->Arg(0)->Arg(1);

}  // namespace
