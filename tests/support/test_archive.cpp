#include "support/test_archive.h"

#include <minizip/zip.h>
#ifdef _WIN32
#include <minizip/iowin32.h>
#endif

#include <stdexcept>

namespace faxapi::testing {

void WriteTestArchive(const std::filesystem::path& file,
                      const std::vector<TestArchiveEntry>& entries) {
  std::filesystem::create_directories(file.parent_path());
#ifdef _WIN32
  // Windows paths are wide text: minizip's Windows file functions take them as they are.
  zlib_filefunc64_def functions;
  fill_win32_filefunc64W(&functions);
  zipFile zip = zipOpen2_64(file.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
#else
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
#endif
  if (!zip) throw std::runtime_error("cannot create " + file.string());
  bool ok = true;
  for (const TestArchiveEntry& entry : entries) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = entry.time[0];
    info.tmz_date.tm_mon = entry.time[1] - 1u;
    info.tmz_date.tm_mday = entry.time[2];
    info.tmz_date.tm_hour = entry.time[3];
    info.tmz_date.tm_min = entry.time[4];
    info.tmz_date.tm_sec = entry.time[5];
    info.external_fa = entry.folder ? 0x10 : 0;
    ok = ok &&
         zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               entry.deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, entry.content.data(),
                                   static_cast<unsigned>(entry.content.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  if (zipClose(zip, nullptr) != ZIP_OK || !ok) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

TestArchiveEntry ArchiveFile(std::string name, std::string content) {
  TestArchiveEntry entry;
  entry.name = std::move(name);
  entry.content = std::move(content);
  return entry;
}

TestArchiveEntry StoredArchiveFile(std::string name, std::string content) {
  TestArchiveEntry entry = ArchiveFile(std::move(name), std::move(content));
  entry.deflate = false;
  return entry;
}

TestArchiveEntry ArchiveFolder(std::string name) {
  TestArchiveEntry entry = ArchiveFile(std::move(name));
  entry.folder = true;
  return entry;
}

std::string PseudoRandomBytes(std::size_t n, std::uint32_t seed) {
  std::string bytes(n, '\0');
  std::uint32_t state = seed ? seed : 1;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace faxapi::testing
