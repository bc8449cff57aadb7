/*
 * Reads zip archives through minizip, which gets its bytes from the buffered file callbacks
 * defined first. OpenFile hands those callbacks to minizip and keeps the handle; the other methods
 * first move the archive to an entry, by name or by position, and then read its record or inflate
 * its content. The archive has a single current entry that lookups and index building all move, so
 * code that describes or reads it must run right after the move. The name index is built on first
 * need and belongs to the archive opened last.
 */
#include "storage/zip_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/kept_blocks.h"
#include "core/platform.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

constexpr std::size_t kReadChunkSize = 2048;
// The size of the name buffer of the first try; longer names are read again in full.
constexpr uLong kNameBufferSize = 260;
// minizip's name search refuses names of this many bytes or more.
constexpr std::size_t kMaxSearchNameLength = 256;
// The MS-DOS directory bit within an entry's external attributes. An entry recorded without it
// counts as a file, whatever its name looks like.
constexpr uLong kFolderAttribute = 0x10;
// Case-insensitive name search (ASCII letters).
constexpr int kIgnoreCase = 2;

// minizip reads the archive through these, over the platform's file calls, with a read buffer:
// minizip reads the central directory a few bytes at a time, and looks for the directory's end
// backwards from the end of the file in steps of 1 KiB. The path it is given is in the system
// code page.
constexpr std::size_t kFileBufferSize = 65536;
// Reads of this size or more bypass the buffer.
constexpr std::size_t kDirectReadSize = 4096;

// One open archive file, which minizip passes back to the callbacks as the stream. The valid
// buffer bytes mirror the file from buffer_start to buffer_start + buffer_length; a length of 0
// means that nothing is buffered.
struct ArchiveFile {
  // Their memory is kept for the next archives opened.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* memory, std::size_t size) noexcept;

  HANDLE handle = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  std::uint64_t position = 0;  // where minizip reads next
  std::uint64_t buffer_start = 0;
  std::size_t buffer_length = 0;
  // Not initialised by the constructor, so only the first buffer_length bytes may be read.
  std::uint8_t buffer[kFileBufferSize];
};

KeptBlocks<sizeof(ArchiveFile), 4> kept_files;

// The operator delete makes the same size test, so a block goes back to the place it was taken
// from. Change the two together.
void* ArchiveFile::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size == sizeof(ArchiveFile)) return kept_files.Take();
  return ::operator new(size, std::nothrow);
}

void ArchiveFile::operator delete(void* memory, std::size_t size) noexcept {
  if (size == sizeof(ArchiveFile)) return kept_files.Give(memory);
  ::operator delete(memory);
}

// Reads from the handle at position; the handle's own pointer is moved only here.
bool ReadFromHandle(ArchiveFile& file, std::uint64_t position, void* into, DWORD count,
                    DWORD& read) {
  // SetFilePointer takes the 64-bit position in two halves and writes the new upper half back
  // through high, so this must be a variable.
  LONG high = static_cast<LONG>(position >> 32);
  const DWORD low =
      SetFilePointer(file.handle, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
  // The failure value 0xFFFFFFFF is also a legitimate lower half, for instance at position
  // 0x1FFFFFFFF; only the last error tells the two apart.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
  return ReadFile(file.handle, into, count, &read, nullptr) != FALSE;
}

// Serves plain reading only. minizip opens an archive with the read and existing flags, 1 | 4 = 5,
// and 5 & 3 = 1 passes the mode test.
voidpf OpenArchiveFile(voidpf, const void* path, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !path) {
    return nullptr;
  }
  const WString wide_path = AnsiToWide(static_cast<const char*>(path));
  if (wide_path.empty()) return nullptr;
  HANDLE handle = CreateFileW(wide_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  ArchiveFile* file =
      GetFileSizeEx(handle, &size) && size.QuadPart >= 0 ? new (std::nothrow) ArchiveFile : nullptr;
  // No ArchiveFile owns the handle yet, so it is closed here, whether the size or the memory was
  // lacking.
  if (!file) {
    CloseHandle(handle);
    return nullptr;
  }
  file->handle = handle;
  file->size = static_cast<std::uint64_t>(size.QuadPart);
  return file;
}

// Each turn either copies what the buffer holds at position, reads straight into the output, or
// refills the buffer and lets the next turn copy. With 1000 bytes still buffered, a request for
// 10000 copies 1000 and reads 9000 directly, while one for 4500 copies 1000 and refills for the
// other 3500. A failed read or the file's end gives a short count.
uLong ReadArchiveFile(voidpf, voidpf stream, void* into, uLong size) {
  ArchiveFile& file = *static_cast<ArchiveFile*>(stream);
  auto* out = static_cast<std::uint8_t*>(into);
  uLong done = 0;
  while (done < size && file.position < file.size) {
    const uLong wanted = size - done;
    if (file.position >= file.buffer_start &&
        file.position < file.buffer_start + file.buffer_length) {
      const std::size_t offset = static_cast<std::size_t>(file.position - file.buffer_start);
      const std::size_t count = std::min<std::uint64_t>(wanted, file.buffer_length - offset);
      std::memcpy(out + done, file.buffer + offset, count);
      done += count;
      file.position += count;
      continue;
    }
    DWORD read = 0;
    if (wanted >= kDirectReadSize) {
      // Large reads bypass the buffer.
      const DWORD count = wanted > 0x7FFFFFFFul ? 0x7FFFFFFFu : static_cast<DWORD>(wanted);
      if (!ReadFromHandle(file, file.position, out + done, count, read) || read == 0) break;
      done += read;
      file.position += read;
      continue;
    }
    // Reading backwards, the buffer ends where this read ends, so that the steps before it are
    // in the buffer too.
    std::uint64_t start = file.position;
    // With the buffer at 199000 in a file of 200000 bytes, a read of 1028 bytes at 198000 ends at
    // 199028, so the refill starts at 199028 - 65536 = 133492 and covers the earlier steps too.
    if (file.buffer_length > 0 && file.position < file.buffer_start) {
      const std::uint64_t end = std::min<std::uint64_t>(file.size, file.position + wanted);
      start = end > kFileBufferSize ? end - kFileBufferSize : 0;
    }
    // Emptied before the read, because a failed read may have overwritten bytes that the old range
    // still described.
    file.buffer_length = 0;
    if (!ReadFromHandle(file, start, file.buffer, kFileBufferSize, read) || read == 0) break;
    file.buffer_start = start;
    file.buffer_length = read;
    if (file.position >= start + read) break;  // the file is shorter than it was
  }
  return done;
}

uLong WriteArchiveFile(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellArchiveFile(voidpf, voidpf stream) {
  return static_cast<ArchiveFile*>(stream)->position;
}

// Only moves position and does no file access, so the buffer stays usable across seeks. A position
// past the end is accepted, and reading there returns 0 bytes.
long SeekArchiveFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ArchiveFile& file = *static_cast<ArchiveFile*>(stream);
  std::uint64_t base = 0;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
    base = file.position;
  } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
    base = file.size;
  } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
    return -1;
  }
  file.position = base + offset;
  return 0;
}

// The stream's last callback: it frees the ArchiveFile even when closing the handle fails, so the
// stream must not be used afterwards.
int CloseArchiveFile(voidpf, voidpf stream) {
  ArchiveFile* file = static_cast<ArchiveFile*>(stream);
  const bool closed = CloseHandle(file->handle);
  delete file;
  return closed ? 0 : -1;
}

// Read errors are not recorded: minizip sees them as a short count, just like an early end of the
// file.
int ArchiveFileError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def ArchiveFileFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = OpenArchiveFile;
  functions.zread_file = ReadArchiveFile;
  functions.zwrite_file = WriteArchiveFile;
  functions.ztell64_file = TellArchiveFile;
  functions.zseek64_file = SeekArchiveFile;
  functions.zclose_file = CloseArchiveFile;
  functions.zerror_file = ArchiveFileError;
  functions.opaque = nullptr;
  return functions;
}

}  // namespace

// The separators are changed first so that ".\" is recognised as "./" too: ".\Docs\A.xml" becomes
// "./Docs/A.xml" and then "docs/a.xml". Just one prefix goes, so "//a" becomes "/a".
WString NormalizeEntryName(WStringView name) {
  WString normalized = SetPathSeparators(name, WT('/'));
  if (normalized.starts_with(WT("./"))) {
    normalized.erase(0, 2);
  } else if (normalized.starts_with(WT("/"))) {
    normalized.erase(0, 1);
  }
  return ToLowerAscii(normalized);
}

std::unique_ptr<ZipArchive> ZipArchive::Open(const WString& path) {
  std::unique_ptr<ZipArchive> archive(new (std::nothrow) ZipArchive);
  if (!archive || !archive->OpenFile(path)) return nullptr;
  return archive;
}

ZipArchive::~ZipArchive() { Close(); }

void ZipArchive::Close() {
  if (!archive_) return;
  // Returns an error when no entry is open, which does not matter here. Resetting archive_ below
  // makes a repeated Close do nothing.
  unzCloseCurrentFile(archive_);
  unzClose(archive_);
  archive_ = nullptr;
}

bool ZipArchive::OpenFile(const WString& path) {
  try {
    Close();
    // The positions are meaningful only in the archive they were taken from; kept, they would lead
    // Read to wrong records in the next one.
    index_.clear();
    const std::string ansi_path = WideToAnsi(WStringView(path.c_str()));
    if (ansi_path.empty()) return false;
    // minizip copies this table into its own state, so a local one is enough.
    zlib_filefunc64_def functions = ArchiveFileFunctions();
    archive_ = unzOpen2_64(ansi_path.c_str(), &functions);
    return archive_ != nullptr;
  } catch (...) {
    return false;
  }
}

WString ZipArchive::CurrentEntryName() {
  if (!archive_) return {};
  try {
    unz_file_info64 info{};
    std::string name(kNameBufferSize, '\0');
    if (unzGetCurrentFileInfo64(archive_, &info, name.data(), kNameBufferSize, nullptr, 0, nullptr,
                                0) != UNZ_OK) {
      return {};
    }
    if (info.external_fa & kFolderAttribute) return {};
    // A name of 259 bytes still leaves room for its terminator; one of 260 fills the buffer and
    // needs the second call.
    if (info.size_filename >= kNameBufferSize) {
      // minizip cut the name to the buffer without a terminator: read it again whole.
      name.assign(info.size_filename + 1, '\0');
      if (unzGetCurrentFileInfo64(archive_, &info, name.data(), info.size_filename + 1, nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
        return {};
      }
    }
    return ToLowerAscii(AnsiToWide(name.c_str()));
  } catch (...) {
    return {};
  }
}

// Walks the whole central directory and so moves the current entry; a caller that needs a
// particular entry must go to it afterwards.
void ZipArchive::BuildIndex() {
  index_.clear();
  if (!archive_ || unzGoToFirstFile(archive_) != UNZ_OK) return;
  do {
    const WString name = CurrentEntryName();
    unz64_file_pos position{};
    // Positions are remembered in 32 bits.
    if (name.empty() || unzGetFilePos64(archive_, &position) != UNZ_OK ||
        position.pos_in_zip_directory > 0xFFFFFFFFu || position.num_of_file > 0xFFFFFFFFu) {
      // In a do-while loop this jumps to the condition, so the walk still advances to the next
      // entry.
      continue;
    }
    // emplace keeps the position already present, so of two names that differ only in ASCII case
    // the first in the directory wins.
    index_.emplace(name, ZipEntryPosition{static_cast<std::uint32_t>(position.pos_in_zip_directory),
                                          static_cast<std::uint32_t>(position.num_of_file)});
  } while (unzGoToNextFile(archive_) == UNZ_OK);
}

std::vector<WString> ZipArchive::ListNames() {
  try {
    // Empty stands for not built yet, so an archive without any indexable entry is walked again on
    // each call.
    if (index_.empty()) BuildIndex();
    std::vector<WString> names;
    names.reserve(index_.size());
    for (const auto& entry : index_) names.push_back(entry.first);
    return names;
  } catch (...) {
    return {};
  }
}

ZipEntryIndex ZipArchive::GetIndex() {
  try {
    if (index_.empty()) BuildIndex();
    return index_;
  } catch (...) {
    return {};
  }
}

bool ZipArchive::Locate(const WString& normalized_name) {
  if (!archive_) return false;
  const std::string name = WideToAnsi(normalized_name);
  if (name.empty()) return false;
  // The limit counts bytes after conversion to the code page: 255 go to minizip's search, 256 to
  // the index.
  if (name.size() < kMaxSearchNameLength) {
    return unzLocateFile(archive_, name.c_str(), kIgnoreCase) == UNZ_OK;
  }
  // Too long for minizip's search: the index holds every name whole.
  if (index_.empty()) BuildIndex();
  const auto found = index_.find(normalized_name);
  if (found == index_.end()) return false;
  unz64_file_pos position{found->second.directory_position, found->second.entry_number};
  return unzGoToFilePos64(archive_, &position) == UNZ_OK;
}

// The year needs no correction, since minizip gives it in full, such as 1980, while January
// arrives as month 0 and is stored as 1.
DateTimeStamp ZipArchive::GetEntryTime(const WString& name) {
  DateTimeStamp stamp;
  try {
    unz_file_info64 info{};
    if (!Locate(NormalizeEntryName(name)) ||
        unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      return stamp;
    }
    // minizip counts the months from 0.
    stamp.year = static_cast<std::uint16_t>(info.tmu_date.tm_year);
    stamp.month = static_cast<std::uint16_t>(info.tmu_date.tm_mon + 1);
    stamp.day = static_cast<std::uint16_t>(info.tmu_date.tm_mday);
    stamp.hour = static_cast<std::uint16_t>(info.tmu_date.tm_hour);
    stamp.minute = static_cast<std::uint16_t>(info.tmu_date.tm_min);
    stamp.second = static_cast<std::uint16_t>(info.tmu_date.tm_sec);
  } catch (...) {
    return DateTimeStamp{};
  }
  return stamp;
}

bool ZipArchive::ReadAt(const ZipEntryPosition& position, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!archive_) return false;
  unz64_file_pos file_position{position.directory_position, position.entry_number};
  if (unzGoToFilePos64(archive_, &file_position) != UNZ_OK) return false;
  return ReadCurrentEntry(bytes);
}

bool ZipArchive::ReadNamedAt(const ZipEntryPosition& position, const WString& name,
                             std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!archive_) return false;
  unz64_file_pos file_position{position.directory_position, position.entry_number};
  // The name check catches a position remembered from other archive content, where a valid record
  // of a different entry may lie. The comparison is exact, so name must already be lower-case; it
  // leaves the current entry in place for the read below.
  if (unzGoToFilePos64(archive_, &file_position) != UNZ_OK || CurrentEntryName() != name) {
    return false;
  }
  return ReadCurrentEntry(bytes);
}

// Nothing is inflated, so the size and checksum are what the directory claims, not what the
// content was found to have.
std::optional<ZipEntrySummary> ZipArchive::SummaryAt(const ZipEntryPosition& position) {
  if (!archive_) return std::nullopt;
  unz64_file_pos file_position{position.directory_position, position.entry_number};
  unz_file_info64 info{};
  if (unzGoToFilePos64(archive_, &file_position) != UNZ_OK ||
      unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return std::nullopt;
  }
  return ZipEntrySummary{info.uncompressed_size, static_cast<std::uint32_t>(info.crc)};
}

bool ZipArchive::Read(const WString& name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  try {
    const WString normalized = NormalizeEntryName(name);
    // Once the index exists, a name missing from it is a final miss and no search follows.
    if (!index_.empty()) {
      const auto found = index_.find(normalized);
      return found != index_.end() && ReadAt(found->second, bytes);
    }
    return Locate(normalized) && ReadCurrentEntry(bytes);
  } catch (...) {
    bytes.clear();
    return false;
  }
}

// The bytes must come in empty: chunks are appended, and the total is compared with the recorded
// size at the end.
bool ZipArchive::ReadCurrentEntry(std::vector<std::uint8_t>& bytes) {
  unz_file_info64 info{};
  // minizip inflates no more than the size recorded, which therefore bounds the read.
  if (unzGetCurrentFileInfo64(archive_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      info.uncompressed_size > kMaxEntrySize || unzOpenCurrentFile(archive_) != UNZ_OK) {
    return false;
  }
  bool complete = true;
  try {
    std::uint8_t chunk[kReadChunkSize];
    for (;;) {
      const int read = unzReadCurrentFile(archive_, chunk, kReadChunkSize);
      if (read < 0) {
        complete = false;
        break;
      }
      if (read == 0) break;
      bytes.insert(bytes.end(), chunk, chunk + read);
    }
  } catch (...) {
    complete = false;
  }
  // Closing checks the CRC once the whole entry was read; compressed data that ends early reads
  // short without an error, which the size shows.
  if (unzCloseCurrentFile(archive_) != UNZ_OK || bytes.size() != info.uncompressed_size) {
    complete = false;
  }
  if (!complete) bytes.clear();
  return complete;
}

}  // namespace faxapi
