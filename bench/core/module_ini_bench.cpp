/*
 * Times two kinds of configuration access: resolving the path of a configured ini file through a
 * loaded driver module, and writing a binary registry value and reading it back. Both prepare
 * their machine and inputs before the loop, so only the calls inside it are timed.
 */
#include <benchmark/benchmark.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/module_ini.h"
#include "core/registry_helpers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

// The ini file is read afresh at every query of a configured file.
void ConfiguredFileOfTheSampleDriver(benchmark::State& state) {
  ScopedMachine machine;
  faxapi::testing::InstallSampleDriver();
  HMODULE module = LoadLibraryW(faxapi::testing::kSampleConfigModule);
  for (auto _ : state) {
    benchmark::DoNotOptimize(faxapi::ResolveIniPath(module, u"JobCode_DllName", u"common_scope"));
  }
  // Every pass uses the same module handle, so it is released only after the loop, while the
  // machine still exists.
  FreeLibrary(module);
}
BENCHMARK(ConfiguredFileOfTheSampleDriver);

// A job-code value of the per-user store: written, then read back.
void RegistryBinaryWriteThenRead(benchmark::State& state) {
  ScopedMachine machine;
  const std::u16string key = u"SOFTWARE\\TOLVA\\JOBCODEv2\\TOLVA FAX Sample";
  const std::vector<BYTE> value(static_cast<std::size_t>(state.range(0)), 0x5A);
  std::vector<BYTE> read;
  for (auto _ : state) {
    faxapi::RegistryWriteBinary(HKEY_CURRENT_USER, key, u"jobcode", value.data(),
                                static_cast<DWORD>(value.size()));
    faxapi::RegistryReadBinary(HKEY_CURRENT_USER, key, u"jobcode", read);
    benchmark::DoNotOptimize(read.data());
  }
}
// The argument is the value's length in bytes, so the pair is timed once with 64 and once with
// 4096.
BENCHMARK(RegistryBinaryWriteThenRead)->Arg(64)->Arg(4096);

}  // namespace
