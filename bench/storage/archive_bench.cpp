#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "storage/local_storage_read_only.h"
#include "storage/zip_archive.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace {

using faxapi::LocalStorage;
using faxapi::ZipArchive;

constexpr char16_t kArchivePath[] = u"C:\\Drivers\\tolvfxmd.cfz";
constexpr char16_t kCommonFolder[] = u"C:\\ProgramData\\TOLVA_DRV\\Sample\\_common\\";
constexpr int kEntries = 400;

// An archive of the size of a driver's metadata: many small JSON entries.
void WriteMetadataArchive(const faxapi::testing::ScopedMachine& machine) {
  std::vector<faxapi::testing::TestArchiveEntry> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back(faxapi::testing::ArchiveFile(
        "metadata/wording/model_" + std::to_string(i) + "/en.json",
        "{\"item_" + std::to_string(i) + "\": \"Display text of the item\"}"));
  }
  faxapi::testing::WriteTestArchive(machine.drive_c() / "Drivers" / "tolvfxmd.cfz", entries);
}

// The last entry of the central directory, found by minizip's name search.
void ZipReadByName(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  WriteMetadataArchive(machine);
  const std::u16string name = u"metadata/wording/model_" + std::u16string(u"399") + u"/en.json";
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    auto archive = ZipArchive::Open(kArchivePath);
    benchmark::DoNotOptimize(archive->Read(name, bytes));
  }
}
BENCHMARK(ZipReadByName);

// The same entry by its remembered position.
void ZipReadAtPosition(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  WriteMetadataArchive(machine);
  const auto position =
      ZipArchive::Open(kArchivePath)->GetIndex().at(u"metadata/wording/model_399/en.json");
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    auto archive = ZipArchive::Open(kArchivePath);
    benchmark::DoNotOptimize(archive->ReadAt(position, bytes));
  }
}
BENCHMARK(ZipReadAtPosition);

// A new store's first entry: the index from its cache file, then one read by position.
void ReadOnlyFirstEntryFromIndexCache(benchmark::State& state) {
  faxapi::testing::ScopedMachine machine;
  WriteMetadataArchive(machine);
  LocalStorage::ReadOnly::Create(kArchivePath, {}, u"", kCommonFolder, u"cfz")->LoadIndex();
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    auto layer = LocalStorage::ReadOnly::Create(kArchivePath, {}, u"", kCommonFolder, u"cfz");
    benchmark::DoNotOptimize(layer->ReadEntry(bytes, u"metadata/wording/model_399", u"en", u""));
  }
}
BENCHMARK(ReadOnlyFirstEntryFromIndexCache);

}  // namespace
