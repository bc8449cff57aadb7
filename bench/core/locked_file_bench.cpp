/*
 * Times the layers beneath a stored record separately: the path mutex alone, a locked write and
 * read, a locked existence test, and compression each way. The file and mutex benchmarks share one
 * record path, each on its own ScopedMachine, while the compression ones work on memory buffers
 * and need no machine.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/compression.h"
#include "core/locked_file.h"
#include "core/path_mutex.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

const std::u16string kRecord = u"C:\\ProgramData\\TOLVA_DRV\\Driver\\printer\\api_forced_setting";

// A flat settings text of the size a forced-setting record has.
std::vector<std::uint8_t> SettingsText() {
  // Builds one flat JSON object, from "item_0":"value 0" and "item_1":"value 7" up to
  // "item_299":"value 2093"; the comma goes before each item but the first.
  std::string text = "{";
  for (int i = 0; i < 300; ++i) {
    if (i) text += ",";
    text += "\"item_" + std::to_string(i) + "\":\"value " + std::to_string(i * 7) + "\"";
  }
  text += "}";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

void PathMutexHoldAndRelease(benchmark::State& state) {
  ScopedMachine machine;
  for (auto _ : state) {
    // The hold ends with the loop body, so a pass covers both taking and releasing.
    const faxapi::PathMutexHold hold(kRecord);
    benchmark::DoNotOptimize(hold.held());
  }
}
BENCHMARK(PathMutexHoldAndRelease);

void LockedWriteThenRead(benchmark::State& state) {
  ScopedMachine machine;
  const auto bytes = SettingsText();
  std::vector<std::uint8_t> read;
  for (auto _ : state) {
    faxapi::LockedWriteFile(kRecord, bytes);
    // Empties the vector but keeps its capacity for the next read.
    read.clear();
    faxapi::LockedReadFile(kRecord, read);
  }
  // Doubled because each pass writes the text and reads it back.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size() * 2));
}
BENCHMARK(LockedWriteThenRead);

void LockedFileExistsOfARecord(benchmark::State& state) {
  ScopedMachine machine;
  faxapi::LockedWriteFile(kRecord, {1, 2, 3, 4});
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::LockedFileExists(kRecord));
}
BENCHMARK(LockedFileExistsOfARecord);

void CompressSettingsText(benchmark::State& state) {
  const auto text = SettingsText();
  std::vector<std::uint8_t> blob;
  for (auto _ : state) faxapi::CompressBuffer(text, &blob);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CompressSettingsText);

void DecompressSettingsText(benchmark::State& state) {
  const auto text = SettingsText();
  std::vector<std::uint8_t> blob, back;
  faxapi::CompressBuffer(text, &blob);
  // The rate below counts uncompressed bytes, so it compares directly with CompressSettingsText.
  for (auto _ : state) faxapi::DecompressData(blob.data(), blob.size(), &back);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecompressSettingsText);

}  // namespace
