/*
 * Reads, replaces, deletes and lists a printer's record files, each file step under a mutex tied
 * to the record folder. A public call gets the folder from RecordFolder and passes its file work
 * to Step, which takes the mutex, or skips it when held_folder_ shows that a hold already has it.
 * Read takes such a hold itself to keep its pieces together, and both kinds of write meet in
 * WriteWhole. held_folder_ is plain state that switches locking off for the object, so while a
 * hold lasts the object belongs to the thread that took it.
 */
#include "api/fax_api_storage.h"

#include <new>

#include "core/errors.h"
#include "core/locked_file.h"
#include "core/module_ini.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "core/security_descriptor.h"
#include "storage/storage_folders.h"

namespace faxapi {

namespace {

constexpr DWORD kPieceSize = 1024;

// An open file or enumeration, closed at the end of the scope.
struct FileCloser {
  HANDLE handle;
  ~FileCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

FaxAPIStorage* FaxAPIStorage::Create(ModuleLock* module_lock, PrinterHandle* printer) {
  if (!module_lock || !printer) return nullptr;
  try {
    auto* storage = new (std::nothrow) FaxAPIStorage(module_lock, printer);
    // The throw ends in the catch below, so the caller sees only null.
    if (!storage) ThrowBadAllocation("Bad Allocation : FaxAPIStorage.");
    return storage;
  } catch (...) {
    return nullptr;
  }
}

WString FaxAPIStorage::RecordFolder() const {
  // Inside a hold the path must stay the one whose mutex was taken, even if the printer's names
  // would now give another.
  if (!held_folder_.empty()) return held_folder_;
  try {
    if (!printer_) return {};
    return MakeStorageFolderPath(printer_->GetDriverName(),
                                 GetPrinterDirectoryName(printer_, module_lock_), true);
  } catch (...) {
    return {};
  }
}

// The mutex is recursive: a hold inside another one would only take it again.
FaxAPIStorage::FolderHold::FolderHold(FaxAPIStorage* storage, const WString& folder)
    : storage_(storage) {
  // An inner hold leaves mutex_ empty, so its destructor does not clear the folder that the outer
  // hold still needs.
  if (!storage_->held_folder_.empty()) return;
  mutex_.emplace(folder);
  // Set only once the mutex is really held, since Step runs without locking whenever this is
  // filled.
  if (mutex_->held()) storage_->held_folder_ = folder;
}

FaxAPIStorage::FolderHold::~FolderHold() {
  // The body runs before mutex_ is destroyed, so the folder is cleared while the mutex is still
  // owned.
  if (mutex_ && mutex_->held()) storage_->held_folder_.clear();
}

std::unique_ptr<FaxAPIStorage::FolderHold> FaxAPIStorage::HoldFolder() {
  try {
    const WString folder = RecordFolder();
    if (folder.empty()) return nullptr;
    std::unique_ptr<FolderHold> hold(new FolderHold(this, folder));
    return hold->held() ? std::move(hold) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

template <typename Action>
bool FaxAPIStorage::Step(const WString& folder, Action&& action) {
  if (folder.empty()) return false;
  try {
    if (!held_folder_.empty()) return action();  // the folder RecordFolder gave
    const PathMutexHold hold(folder);
    if (!hold.held()) return false;
    return action();
  } catch (...) {
    return false;
  }
}

bool FaxAPIStorage::Read(const WString& name, std::vector<std::uint8_t>& bytes) {
  if (name.empty()) return false;
  try {
    const auto whole = HoldFolder();
    if (!whole) return false;
    const WString folder = RecordFolder();
    const WString path = folder + name;
    std::size_t total = 0;
    for (;;) {
      std::uint8_t piece[kPieceSize];
      DWORD read = 0;
      // The file is opened anew for each piece and read from offset total. A record of 2500 bytes
      // comes as 1024, 1024 and 452, and the short piece ends the loop; one of 2048 bytes needs a
      // third read, which gives 0.
      const bool ok = Step(folder, [&] {
        FileCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        if (file.handle == INVALID_HANDLE_VALUE) return false;
        if (SetFilePointer(file.handle, static_cast<LONG>(total), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER) {
          return false;
        }
        return ReadFile(file.handle, piece, kPieceSize, &read, nullptr) != FALSE;
      });
      if (!ok || read == 0) break;
      bytes.insert(bytes.end(), piece, piece + read);
      total += read;
      if (read < kPieceSize) break;
    }
    return total > 0;
  } catch (...) {
    return false;
  }
}

bool FaxAPIStorage::Write(const WString& name, const std::vector<std::uint8_t>& bytes) {
  return WriteWhole(name, bytes, nullptr);
}

bool FaxAPIStorage::WritePrivate(const WString& name, const std::vector<std::uint8_t>& bytes) {
  if (name.empty() || bytes.empty()) return false;
  // Without a descriptor nothing is written, so the record never falls back to the permissions of
  // its folder.
  const SecurityDescriptorPtr descriptor = BuildFileDescriptor(false);
  return descriptor && WriteWhole(name, bytes, descriptor.get());
}

bool FaxAPIStorage::WriteWhole(const WString& name, const std::vector<std::uint8_t>& bytes,
                               PSECURITY_DESCRIPTOR descriptor) {
  if (name.empty() || bytes.empty()) return false;
  const WString folder = RecordFolder();
  if (folder.empty()) return false;
  // Inside a hold the folder's mutex is held already.
  const bool is_directory = held_folder_.empty() ? LockedIsDirectory(folder)
                                                 : PathIsDirectoryW(folder.c_str()) != FALSE;
  // The result is not tested here: if the folder is still missing, creating the temporary file
  // fails and the write answers false.
  if (!is_directory) LockedCreateDirectoryTree(folder);
  const WString path = folder + name;
  // The bytes go to a file of their own first, which then replaces the record at once: the
  // record holds its old content or all the new bytes, also when the process dies on the way.
  const WString temporary = folder + WT("~") + name + WT(".tmp");
  // A record "abc" is first written as "~abc.tmp" in the same folder, so the move is a rename
  // within one volume and needs no copy.
  return Step(folder, [&] {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    const auto create = [&] {
      // CREATE_NEW matters for private records: Windows applies the descriptor only to a file it
      // creates and ignores it when opening an existing one.
      return CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, descriptor ? &attributes : nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    bool written = false;
    {
      // The inner scope closes the file before the move, which would fail on a file still open
      // with share mode 0.
      FileCloser file{create()};
      // One left by a process that died is removed first.
      if (file.handle == INVALID_HANDLE_VALUE && DeleteFileW(temporary.c_str())) {
        file.handle = create();
      }
      if (file.handle == INVALID_HANDLE_VALUE) return false;
      DWORD count = 0;
      written = WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &count,
                          nullptr) != FALSE &&
                count == bytes.size();
    }
    // A record that may not be replaced (another user's private one) is removed first.
    const bool moved =
        written && (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) ||
                    (GetLastError() == ERROR_ACCESS_DENIED && DeleteFileW(path.c_str()) &&
                     MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)));
    if (!moved) DeleteFileW(temporary.c_str());
    return moved;
  });
}

bool FaxAPIStorage::Remove(const WString& name) {
  if (name.empty()) return false;
  const WString folder = RecordFolder();
  // With an empty folder this is a bare name, but Step refuses an empty folder before the path is
  // used.
  const WString path = folder + name;
  return Step(folder, [&] { return DeleteFileW(path.c_str()) != FALSE; });
}

bool FaxAPIStorage::List(const WString& prefix, std::vector<WString>& names) {
  const WString folder = RecordFolder();
  const WString pattern = folder + prefix + WT("*");
  // Directories are not filtered out, so an empty prefix also yields "." and "..". The names are
  // added behind those the caller already has.
  return Step(folder, [&] {
    WIN32_FIND_DATAW entry{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
      names.emplace_back(entry.cFileName);
      found = true;
    } while (FindNextFileW(find, &entry));
    // A search handle needs FindClose; FileCloser would call CloseHandle, which is only for files
    // here.
    FindClose(find);
    return found;
  });
}

}  // namespace faxapi
