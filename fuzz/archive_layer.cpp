// The document store's read-only layer over damaged archives: a layer reads entries and
// documents through the index it built, and a second layer, which trusts the index cache file
// that the first one wrote, has the same index and reads the same.
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "storage/local_storage_read_only.h"
#include "storage/serial_buffer.h"

namespace {

using namespace faxapi;
using Bytes = std::vector<std::uint8_t>;

constexpr WCHAR kArchive[] = WT("C:\\fuzz\\damaged.cfz");
constexpr WCHAR kCommonFolder[] = WT("C:\\fuzz\\common\\");
constexpr DateTimeStamp kStamp{2023, 7, 1, 12, 30, 0};

// The index and, for every entry that a folder and name can ask for, what the layer reads.
struct Reading {
  ZipEntryIndex index;
  std::vector<std::int64_t> reads;  // entry: -1 unread, else the checksum of its bytes
  std::vector<int> documents;       // JSON entry: whether it parses
  bool operator==(const Reading&) const = default;
};

Reading Read() {
  const auto layer = LocalStorage::ReadOnly::Create(kArchive, {}, WString(), kCommonFolder,
                                                    WT("cfz"));
  FUZZ_ASSERT(layer);
  FUZZ_ASSERT(layer->GetArchiveTime() == kStamp);
  layer->LoadIndex();
  Reading reading{layer->index(), {}, {}};
  for (const auto& [key, position] : reading.index) {
    const std::size_t slash = key.rfind(WT('/'));
    const WString name = slash == WString::npos ? key : key.substr(slash + 1);
    const WString folder = slash == WString::npos ? WString() : key.substr(0, slash + 1);
    // Names are indexed as stored: one with "\", a leading "./" or no "." (it would be asked
    // for with ".json") is no key that a request makes.
    if (LocalStorage::ReadOnly::MakeEntryKey(folder, name, WString()) != key) continue;
    FUZZ_ASSERT(layer->LookupKey(folder, name, WString()));
    Bytes bytes;
    const bool read = layer->ReadEntry(bytes, folder, name, WString());
    FUZZ_ASSERT(read || bytes.empty());
    reading.reads.push_back(read ? SerialChecksum(bytes.data(), bytes.size()) : -1);
    if (name.ends_with(WT(".json"))) {
      const Json::Value* document = layer->GetDocument(folder, name);
      reading.documents.push_back(document != nullptr);
      // A document is cached: asked again, the layer answers the same one.
      FUZZ_ASSERT(layer->GetDocument(folder, name) == document);
    }
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = faxapi::fuzz::Machine().drive_c() / "fuzz";
  static const bool made = std::filesystem::create_directories(folder / "common");
  (void)made;
  {
    std::ofstream out(folder / "damaged.cfz", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FUZZ_ASSERT(LockedSetFileStamp(kArchive, kStamp));
  std::filesystem::remove(folder / "common" / "cfz_index.dat");

  const Reading first = Read();
  FUZZ_ASSERT(Read() == first);
  return 0;
}
