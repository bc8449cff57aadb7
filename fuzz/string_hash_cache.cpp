// The string hash cache files: a file that loads saves again as a file that loads to the same
// pairs (loading reverses the order, so twice gives it back).
#include <cstdio>
#include <fstream>
#include <memory>
#include <utility>

#include "core/locked_file.h"
#include "core/printer_handle.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "storage/string_hash.h"
#include "support/printers.h"

namespace {

using faxapi::CacheFileRef;
using faxapi::StringHash;
using faxapi::WString;
using Pairs = std::vector<std::pair<WString, WString>>;

// Keeps the table's iteration order, because the final comparison checks the order of the pairs as
// well as their texts.
Pairs Contents(const StringHash& table) {
  Pairs pairs;
  for (auto it = table.Begin(); it != table.End(); ++it) pairs.emplace_back(it.key(), it.value());
  return pairs;
}

// The static initializer runs once per process, so later inputs reuse the handle. The machine is
// set up first, then the printer is added, and only then is it opened by name.
faxapi::PrinterHandle& Printer() {
  static const std::unique_ptr<faxapi::PrinterHandle> printer = [] {
    faxapi::fuzz::Machine();
    faxapi::testing::AddFaxPrinter(WT("Fax"));
    return std::unique_ptr<faxapi::PrinterHandle>(faxapi::PrinterHandle::Create(WT("Fax")));
  }();
  FUZZ_ASSERT(printer);
  return *printer;
}

constexpr faxapi::DateTimeStamp kStamp{2024, 2, 29, 23, 59, 58};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const CacheFileRef input(WT("wording\\input.dat"), nullptr, nullptr, &Printer());
  const CacheFileRef again(WT("wording\\again.dat"), nullptr, nullptr, &Printer());
  faxapi::fuzz::FuzzInput bytes(data, size);
  // Bit 0 of the first byte affects only the save; the bytes after it become the file, so 01 41 42
  // gives true and a two-byte file.
  const bool id_check = bytes.Byte() & 1;
  const std::vector<std::uint8_t> content = bytes.Rest();
  FUZZ_ASSERT(faxapi::LockedWriteFile(input.Path(), content));
  // Set after the write, since writing changes the file's modification time.
  FUZZ_ASSERT(faxapi::LockedSetFileStamp(input.Path(), kStamp));

  StringHash loaded(true);
  if (!StringHash::LoadCache(input, &loaded, kStamp, WT("v1"))) {
    // A rejected file must leave no pairs behind, even if reading stopped partway.
    FUZZ_ASSERT(loaded.count() == 0);
    return 0;
  }
  FUZZ_ASSERT(StringHash::SaveCache(again, &loaded, content.size(), kStamp, id_check, WT("v1")));
  StringHash reloaded(true);
  FUZZ_ASSERT(StringHash::LoadCache(again, &reloaded, kStamp, WT("v1")));
  // If loaded iterates as b, a, the saved file reloads as a, b, hence the reversal before
  // comparing.
  Pairs expected = Contents(loaded);
  std::reverse(expected.begin(), expected.end());
  FUZZ_ASSERT(Contents(reloaded) == expected);
  return 0;
}
