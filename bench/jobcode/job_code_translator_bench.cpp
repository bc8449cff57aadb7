#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "jobcode/job_code_translator.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

// The stored device settings decoded as each import does it: a new translator, which loads the
// sample job-code module, reads the stored-value pair and decodes 2 KiB.
void DecodeStoredValueWithANewTranslator(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  faxapi::testing::InstallSampleDriver();
  HMODULE config = LoadLibraryW(faxapi::testing::kSampleConfigModule);
  std::unique_ptr<faxapi::JobCodeTranslator> encoder(faxapi::JobCodeTranslator::Create(config));
  const faxapi::CallbackBuffer stored =
      encoder->EncodeStoredValue(faxapi::CallbackBuffer(std::vector<std::uint8_t>(2048, 'x')));
  encoder.reset();
  for (auto _ : state) {
    std::unique_ptr<faxapi::JobCodeTranslator> translator(
        faxapi::JobCodeTranslator::Create(config));
    benchmark::DoNotOptimize(translator->DecodeStoredValue(stored).size);
  }
  FreeLibrary(config);
}
BENCHMARK(DecodeStoredValueWithANewTranslator)->Unit(benchmark::kMicrosecond);

}  // namespace
