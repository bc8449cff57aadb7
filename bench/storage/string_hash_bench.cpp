/*
 * Times a checksum over 64 KiB and the work of a string table: filling it, looking keys up, and
 * saving it to a cache file and loading it back. The table cases share one generator of numbered
 * pairs and one fill step. Lookup and cache cases fill their table before the loop, while the
 * insert case fills a new one in each pass.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/printer_handle.h"
#include "storage/serial_buffer.h"
#include "storage/string_hash.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::StringHash;

// Keys and values of the size of a wording table.
std::vector<std::pair<std::u16string, std::u16string>> WordingPairs(int count) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (int i = 0; i < count; ++i) {
    std::u16string number;
    // Decimal digits are ASCII, so a plain cast of each char gives the right UTF-16 unit.
    for (const char c : std::to_string(i)) number += static_cast<char16_t>(c);
    // The number keeps the keys distinct: 12 gives "ui_scope::item_12::label".
    pairs.emplace_back(u"ui_scope::item_" + number + u"::label",
                       u"Display text of item " + number + u" in the dialog");
  }
  return pairs;
}

void FillTable(StringHash& table,
               const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
  for (const auto& [key, value] : pairs) table.Insert(key.c_str(), value.c_str());
}

void SerialChecksumOf64KiB(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(65536, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(faxapi::SerialChecksum(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(SerialChecksumOf64KiB);

void StringHashInsert5000(benchmark::State& state) {
  const auto pairs = WordingPairs(5000);
  for (auto _ : state) {
    // A fresh table makes each insert meet a key not yet present; its construction and destruction
    // are timed too.
    auto table = std::make_unique<StringHash>(true);
    FillTable(*table, pairs);
    benchmark::DoNotOptimize(table->count());
  }
}
BENCHMARK(StringHashInsert5000);

void StringHashFind(benchmark::State& state) {
  const auto pairs = WordingPairs(5000);
  auto table = std::make_unique<StringHash>(true);
  FillTable(*table, pairs);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table->Find(pairs[i].first.c_str()));
    // Walks the inserted keys in order and wraps, so index 4999 is followed by 0.
    i = (i + 1) % pairs.size();
  }
}
BENCHMARK(StringHashFind);

void StringHashCacheSaveThenLoad5000(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  faxapi::testing::AddFaxPrinter(u"Fax");
  // The handle is opened by name, so the printer is added first.
  std::unique_ptr<faxapi::PrinterHandle> printer(faxapi::PrinterHandle::Create(u"Fax"));
  const faxapi::CacheFileRef reference(u"wording\\bench.dat", nullptr, nullptr, printer.get());
  const faxapi::DateTimeStamp stamp{2024, 1, 2, 3, 4, 5};
  auto table = std::make_unique<StringHash>(true);
  FillTable(*table, WordingPairs(5000));
  for (auto _ : state) {
    // Save and load get the same reference, stamp and "v1", and the load fills an empty table.
    StringHash::SaveCache(reference, table.get(), 8192, stamp, true, u"v1");
    auto loaded = std::make_unique<StringHash>(true);
    benchmark::DoNotOptimize(StringHash::LoadCache(reference, loaded.get(), stamp, u"v1"));
  }
}
BENCHMARK(StringHashCacheSaveThenLoad5000);

}  // namespace
