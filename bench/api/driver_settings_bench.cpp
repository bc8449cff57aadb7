#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "api/driver_settings.h"
#include "core/driver_module.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "storage/json_helper.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

// A settings text of the size a session locks: 80 items, a few values to escape.
void WriteSettingsText(benchmark::State& state) {
  std::map<std::u16string, std::u16string> settings;
  for (int i = 0; i < 80; ++i) {
    settings[u"item_" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
             std::u16string(1, static_cast<char16_t>(u'0' + i / 26))] =
        i % 10 ? u"on" : u"C:\\Sheets\\\"offer\"/cover.fcp";
  }
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::WriteSettingsText(settings));
}
BENCHMARK(WriteSettingsText);

// Every item of the sample driver's capabilities module, exported as a lock does.
void ExportOfTheSampleDriver(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  faxapi::testing::InstallSampleDriver();
  faxapi::ModuleLock lock;
  std::unique_ptr<faxapi::PrinterHandle> printer(faxapi::PrinterHandle::Create(u"TOLVA FAX"));
  auto module = std::make_shared<faxapi::DriverModule>(nullptr, &lock, printer.get());
  std::unique_ptr<faxapi::DriverSettings> settings(
      faxapi::DriverSettings::Create(module, &lock, printer.get()));
  std::string text;
  for (auto _ : state) {
    settings->Export(text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(ExportOfTheSampleDriver)->Unit(benchmark::kMicrosecond);

}  // namespace
