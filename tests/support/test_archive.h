// Small zip archives written by the tests, with minizip's zip writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace faxapi::testing {

struct TestArchiveEntry {
  std::string name;  // the stored bytes of the name (system code page)
  std::string content;
  // The entry's date and time: year, month (1 to 12), day, hour, minute, second.
  std::uint16_t time[6] = {2017, 12, 5, 10, 20, 30};
  bool folder = false;  // sets the folder attribute (0x10)
  bool deflate = true;  // else stored
};

// A deflated file entry dated 2017-12-05 10:20:30.
TestArchiveEntry ArchiveFile(std::string name, std::string content = {});
TestArchiveEntry StoredArchiveFile(std::string name, std::string content);
TestArchiveEntry ArchiveFolder(std::string name);

// Writes the archive anew at the host path, making its folders; throws when minizip fails.
void WriteTestArchive(const std::filesystem::path& file,
                      const std::vector<TestArchiveEntry>& entries);

// n bytes of a fixed pseudo-random sequence (hardly compressible).
std::string PseudoRandomBytes(std::size_t n, std::uint32_t seed = 1);

}  // namespace faxapi::testing
