#include <benchmark/benchmark.h>
#include <windows.h>

#include <memory>
#include <string>

#include "capabilities/dummy_capsdb.h"
#include "capabilities/lang_db.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::LangDB;

// The sample driver's wording for its model, over a database that knows only the model.
struct SampleWording {
  SampleWording() {
    faxapi::testing::InstallSampleDriver();
    module = LoadLibraryW(faxapi::testing::kSampleConfigModule);
    printer.reset(faxapi::PrinterHandle::Create(u"TOLVA FAX"));
    caps_db.reset(faxapi::DummyCapsDB::Create(u"TOLVA FX-3000"));
  }
  ~SampleWording() { FreeLibrary(module); }

  LangDB* Make() { return LangDB::Create(module, &lock, printer.get(), caps_db.get()); }

  faxapi::testing::ScopedMachine machine;
  faxapi::ModuleLock lock;
  HMODULE module = nullptr;
  std::unique_ptr<faxapi::PrinterHandle> printer;
  std::unique_ptr<faxapi::DummyCapsDB> caps_db;
};

// A store made and loaded from its cache files, as each new session does.
void LangDBLoadFromCacheFiles(benchmark::State& state) {
  SampleWording sample;
  delete sample.Make();  // writes the cache files
  for (auto _ : state) {
    std::unique_ptr<LangDB> store(sample.Make());
    benchmark::DoNotOptimize(store->GetLanguage());
  }
}
BENCHMARK(LangDBLoadFromCacheFiles);

// A finished text served again from the result cache.
void LangDBFinishedLookup(benchmark::State& state) {
  SampleWording sample;
  std::unique_ptr<LangDB> store(sample.Make());
  for (auto _ : state) benchmark::DoNotOptimize(store->GetWording(u"linkfoldername", 0));
}
BENCHMARK(LangDBFinishedLookup);

}  // namespace
