// The handle records of sessions: a process that has opened and closed many sessions opens the
// next one as cheaply as its first (records are kept for the life of the process).
#include <benchmark/benchmark.h>

#include "api/faxapi_handle.h"

namespace {

void HandleRecordAfterSessions(benchmark::State& state) {
  static std::int64_t opened = 0;  // the table is process-wide: count what earlier runs made
  for (; opened < state.range(0); ++opened) faxapi::RetireHandle(faxapi::MakeHandle(1, nullptr));
  for (auto _ : state) {
    IFXHANDLE handle = faxapi::MakeHandle(1, nullptr);
    benchmark::DoNotOptimize(handle);
    faxapi::RetireHandle(handle);
    ++opened;
  }
}
BENCHMARK(HandleRecordAfterSessions)->Arg(0)->Arg(200000);

}  // namespace
