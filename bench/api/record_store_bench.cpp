// The record work of a session: what IfxClose and the setters ask (is "api_lock" there) and a
// whole multi-job's records.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "api/fax_api_storage.h"
#include "api/session_lock.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

// Members are destroyed in reverse order, so storage goes before the printer and module_lock whose
// raw pointers it was created with, and machine goes last. Keep machine first: the constructor
// body adds the printer only once it exists.
struct RecordPrinter {
  RecordPrinter() {
    faxapi::testing::AddFaxPrinter(u"Fax");
    faxapi::testing::SetPrinterText(u"Fax", u"common_scope::PrinterDirectoryName", u"Fax");
    printer.reset(faxapi::PrinterHandle::Create(u"Fax"));
    storage.reset(faxapi::FaxAPIStorage::Create(&module_lock, printer.get()));
  }
  ScopedMachine machine;
  faxapi::ModuleLock module_lock;
  std::unique_ptr<faxapi::PrinterHandle> printer;
  std::shared_ptr<faxapi::FaxAPIStorage> storage;
};

// The record is written once, before the loop, so each pass times the test with "api_lock"
// present, not the missing case.
void LockRecordTest(benchmark::State& state) {
  RecordPrinter records;
  faxapi::SessionLock lock(records.storage, 1);
  lock.WriteSessionRecord(u"api_lock");
  for (auto _ : state) benchmark::DoNotOptimize(lock.IsLocked());
}
BENCHMARK(LockRecordTest);

void ForcedSettingRecordRead(benchmark::State& state) {
  RecordPrinter records;
  // Parentheses matter here: they give range(0) bytes of 'x' (1000 or 8000), where braces would
  // make a two-element list.
  records.storage->Write(u"api_forced_setting", std::vector<std::uint8_t>(state.range(0), 'x'));
  for (auto _ : state) {
    // A new vector per pass keeps capacity from one read from helping the next.
    std::vector<std::uint8_t> bytes;
    benchmark::DoNotOptimize(records.storage->Read(u"api_forced_setting", bytes));
  }
}
BENCHMARK(ForcedSettingRecordRead)->Arg(1000)->Arg(8000);

void MultiJobStartAndEnd(benchmark::State& state) {
  RecordPrinter records;
  faxapi::SessionLock lock(records.storage, 1);
  for (auto _ : state) {
    lock.StartMultiJob();
    lock.EndMultiJob();
  }
}
BENCHMARK(MultiJobStartAndEnd);

}  // namespace
