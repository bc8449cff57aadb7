// The zip reader over damaged archives: every listed entry is found again by its name, and an
// entry reads the same by name as by its index position.
#include <cstdio>
#include <fstream>

#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "storage/zip_archive.h"

using faxapi::WString;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = faxapi::fuzz::Machine().drive_c() / "fuzz.zip";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto archive = faxapi::ZipArchive::Open(WT("C:\\fuzz.zip"));
  if (!archive) return 0;
  const faxapi::ZipEntryIndex index = archive->GetIndex();
  for (const auto& [name, position] : index) {
    std::vector<std::uint8_t> at;
    const bool read_at = archive->ReadAt(position, at);
    if (!read_at) FUZZ_ASSERT(at.empty());
    std::vector<std::uint8_t> by_name;
    const bool read = archive->Read(name, by_name);
    if (read_at && read) FUZZ_ASSERT(at == by_name);
    archive->GetEntryTime(name);
  }
  const std::vector<WString> names = archive->ListNames();
  FUZZ_ASSERT(names.size() == index.size());
  for (const WString& name : names) FUZZ_ASSERT(index.count(name));
  return 0;
}
