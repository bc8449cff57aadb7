// Sessions per second of several processes at once, on one printer and on eight: each process
// runs warm sessions (open, ten setters, lock, unlock, close) for a fixed time, trying its lock
// again while another process holds the printer's.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sample_session.h"
#include "support/child_processes.h"

namespace {

using faxapi::bench::Job;
using faxapi::bench::RunSession;
using faxapi::bench::SampleMachine;
using Clock = std::chrono::steady_clock;

constexpr auto kWindow = std::chrono::milliseconds(1500);
// The code of IfxLock and IfxClose while another session holds the lock.
constexpr int32_t kRefusedWhileLocked = 10;

std::string PrinterName(int index) {
  return index == 0 ? faxapi::testing::kSamplePrinter
                    : std::string(faxapi::testing::kSamplePrinter) + " " + std::to_string(index);
}

// One session that waits its turn: a lock refused while another session holds the printer's is
// tried again, and so is the close, which is refused while another session's lock is there.
// False when a call fails for another reason.
bool RunTurn(const Job& job, const std::string& printer) {
  IFXHANDLE h = IfxOpenEx(printer.c_str());
  if (!h) return false;
  bool ok = faxapi::bench::ApplySettings(h, job);
  while (ok && IfxLock(h) == kRefusedWhileLocked) std::this_thread::yield();
  ok = ok && IfxUnlock(h) == 0;
  int32_t closed = 0;
  while ((closed = IfxClose(h)) == kRefusedWhileLocked) std::this_thread::yield();
  return closed == 0 && ok;
}

// Counts shared with the children, one per child.
class SharedCounts {
 public:
  explicit SharedCounts(int count)
      : size_(sizeof(std::atomic<long>) * static_cast<std::size_t>(count)),
        counts_(static_cast<std::atomic<long>*>(
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    for (int i = 0; i < count; ++i) new (&counts_[i]) std::atomic<long>(0);
  }
  ~SharedCounts() { ::munmap(counts_, size_); }
  std::atomic<long>& operator[](int i) { return counts_[i]; }

 private:
  std::size_t size_;
  std::atomic<long>* counts_;
};

// range(0) processes on range(1) printers; the counter is the sessions per second of them all.
void ContendedSessions(benchmark::State& state) {
  const int processes = static_cast<int>(state.range(0));
  const int printers = static_cast<int>(state.range(1));
  const SampleMachine machine;
  if (!machine.ok()) return state.SkipWithError("the session failed");
  for (int p = 1; p < printers; ++p) {
    faxapi::testing::InstallSampleDriver(PrinterName(p));
    if (!RunSession(machine.job(), PrinterName(p).c_str())) {
      return state.SkipWithError("a session on another printer failed");
    }
  }
  double sessions_per_second = 0;
  for (auto _ : state) {
    SharedCounts counts(processes);
    const auto codes = faxapi::testing::RunInChildren(processes, [&](int child) {
      const std::string printer = PrinterName(child % printers);
      const Job job;
      const auto end = Clock::now() + kWindow;
      long done = 0;
      while (Clock::now() < end) {
        if (!RunTurn(job, printer)) return 1;
        ++done;
      }
      counts[child] = done;
      return 0;
    });
    long total = 0;
    for (int i = 0; i < processes; ++i) {
      if (codes[i] != 0) return state.SkipWithError("a child's session failed");
      total += counts[i];
    }
    sessions_per_second +=
        static_cast<double>(total) / std::chrono::duration<double>(kWindow).count();
  }
  state.counters["sessions_per_s"] = sessions_per_second / static_cast<double>(state.iterations());
}
BENCHMARK(ContendedSessions)
    ->ArgNames({"processes", "printers"})
    ->ArgsProduct({{1, 2, 4, 8}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
