// The archive index cache file "cfz_index.dat": a document store over a damaged file reads
// each entry as the archive holds it or not at all; the file is then the damaged one (trusted)
// or the one built from the archive, and a second store reads as the archive when it was
// rebuilt, else as the first.
#include <algorithm>

#include "capabilities/metadata_archive.h"
#include "fuzz_input.h"
#include "sample_metadata.h"
#include "storage/local_storage_read_only.h"
#include "storage/serial_buffer.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kCache[] = WT("cfz_index.dat");

struct Entry {
  WString folder, name;
};

std::uint32_t Checksum(const Bytes& bytes) { return SerialChecksum(bytes.data(), bytes.size()); }

// What a store reads: each entry's bytes, which are those of the archive's entry of that name
// (in known, by position) or nothing; then the size of its index.
Answers Probe(const std::vector<Entry>& entries, const Answers* known) {
  SampleDriver& sample = Sample();
  const auto store = OpenMetadataArchive(sample.module, &sample.lock, sample.printer.get());
  FUZZ_ASSERT(store);
  Answers answers;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Bytes bytes;
    const bool read = store->ReadEntry(bytes, entries[i].folder, entries[i].name, WString());
    FUZZ_ASSERT(read || bytes.empty());
    answers.push_back(Answer(read, Checksum(bytes)));
    if (read && known && i + 1 < known->size()) FUZZ_ASSERT(answers.back() == (*known)[i]);
  }
  answers.push_back(Answer(true, static_cast<std::int64_t>(store->index().size())));
  return answers;
}

// The archive's entries, by the folder and name that find them.
const std::vector<Entry>& SampleEntries() {
  static const std::vector<Entry> entries = [] {
    SampleDriver& sample = Sample();
    const auto store = OpenMetadataArchive(sample.module, &sample.lock, sample.printer.get());
    FUZZ_ASSERT(store);
    store->LoadIndex();
    std::vector<Entry> found;
    for (const auto& [key, position] : store->index()) {
      const std::size_t slash = key.rfind(WT('/'));
      const WString name = slash == WString::npos ? key : key.substr(slash + 1);
      if (name.find(WT('.')) == WString::npos) continue;  // it would be asked for with ".json"
      found.push_back({slash == WString::npos ? WString() : key.substr(0, slash + 1), name});
    }
    FUZZ_ASSERT(!found.empty());
    return found;
  }();
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes built = BuiltCacheFile(kCache, [] { return Probe(SampleEntries(), nullptr); });
  static const Answers archive = [] {
    WriteCommonFile(kCache, built);
    return Probe(SampleEntries(), nullptr);
  }();
  FuzzInput bytes(data, size);
  const CacheInput input(bytes);
  std::vector<Entry> entries = SampleEntries();
  entries.push_back({WString(), input.probe});

  WriteCommonFile(kCache, input.content);
  const Answers first = Probe(entries, &archive);
  const Bytes after = ReadCommonFile(kCache);
  FUZZ_ASSERT(after == input.content || after == built);
  const Answers second = Probe(entries, &archive);
  if (after == built) {
    FUZZ_ASSERT(std::equal(archive.begin(), archive.end() - 1, second.begin()));
    FUZZ_ASSERT(second.back() == archive.back());
  } else {
    FUZZ_ASSERT(second == first);
  }
  return 0;
}
