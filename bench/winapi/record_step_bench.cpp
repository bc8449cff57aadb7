// One record step under a named mutex through the platform calls, as the session's refused lock
// check makes it: the mutex opened and waited for, the record opened, read from its start and
// closed, the mutex released and closed. The counter hold_us is the time the mutex is owned.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/scoped_machine.h"

namespace {

using Clock = std::chrono::steady_clock;
using faxapi::testing::ScopedMachine;

void RecordCheckUnderMutex(benchmark::State& state) {
  ScopedMachine machine;
  std::filesystem::create_directories(machine.drive_c() / "Data");
  std::ofstream(machine.drive_c() / "Data" / "api_lock") << "1234";
  Clock::duration held{};
  for (auto _ : state) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Global\\C:/Data");
    if (!mutex || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) {
      state.SkipWithError("the mutex was not had");
      break;
    }
    const auto taken = Clock::now();
    HANDLE file = CreateFileW(u"C:\\Data\\api_lock", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    char bytes[1024];
    DWORD read = 0;
    const bool ok = file != INVALID_HANDLE_VALUE &&
                    SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
                    ReadFile(file, bytes, sizeof bytes, &read, nullptr) && read == 4;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    held += Clock::now() - taken;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (!ok) {
      state.SkipWithError("the record was not read");
      break;
    }
  }
  state.counters["hold_us"] = benchmark::Counter(
      std::chrono::duration<double, std::micro>(held).count(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(RecordCheckUnderMutex);

}  // namespace
