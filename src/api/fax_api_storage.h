// The record files of one printer: the lock, multi-job and forced-setting records that the
// sessions hand to the printer driver, in the printer's shared storage folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/module_lock.h"
#include "core/path_mutex.h"
#include "core/platform.h"

namespace faxapi {

class PrinterHandle;

// Every step works out the record folder anew and runs under the machine-wide mutex of the
// folder. No operation throws: every failure is a false result.
class FaxAPIStorage {
 public:
  // Null when either pointer is null or memory is short.
  static FaxAPIStorage* Create(ModuleLock* module_lock, PrinterHandle* printer);

  virtual ~FaxAPIStorage() = default;
  FaxAPIStorage(const FaxAPIStorage&) = delete;
  FaxAPIStorage& operator=(const FaxAPIStorage&) = delete;

  // The whole record, appended to bytes; true when at least one byte was read. The folder's
  // mutex is held for the whole record, so a concurrent write never tears it.
  virtual bool Read(const WString& name, std::vector<std::uint8_t>& bytes);
  // Replaces the record with bytes, creating the folder when needed; false for empty bytes. The
  // record is replaced whole or not at all, also when the process dies on the way.
  virtual bool Write(const WString& name, const std::vector<std::uint8_t>& bytes);
  virtual bool Remove(const WString& name);
  // Appends the names of the folder's entries that begin with prefix, in the file system's
  // order; true when there was at least one.
  virtual bool List(const WString& prefix, std::vector<WString>& names);

  // As Write, but the record is a new file that only the writing user, the local system account
  // and administrators may open, whatever the folder lets its files inherit; it is a new file,
  // moved over the old one, since a file keeps its permissions when it is overwritten. One that
  // may not be replaced (another user's) is removed first. False when the thread's user cannot be
  // read from its token.
  bool WritePrivate(const WString& name, const std::vector<std::uint8_t>& bytes);

  // Holds the folder's mutex until the hold is dropped, so that a test of a record and the
  // writes that act on it are one step for every other process. While the outermost hold lasts,
  // every step and every hold inside uses the folder it holds and runs under its hold.
  class FolderHold {
   public:
    ~FolderHold();
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

   private:
    friend class FaxAPIStorage;
    FolderHold(FaxAPIStorage* storage, const WString& folder);

    bool held() const { return !mutex_ || mutex_->held(); }

    FaxAPIStorage* storage_;
    std::optional<PathMutexHold> mutex_;  // none inside another hold
  };
  // Null when the folder or its mutex cannot be had (the steps then fail on their own).
  std::unique_ptr<FolderHold> HoldFolder();

  // The record folder: the printer's shared storage folder, ending in "\"; empty when it cannot
  // be worked out. Worked out anew at every step outside a hold.
  WString RecordFolder() const;

 protected:
  FaxAPIStorage(ModuleLock* module_lock, PrinterHandle* printer)
      : module_lock_(module_lock), printer_(printer) {}

 private:
  bool WriteWhole(const WString& name, const std::vector<std::uint8_t>& bytes,
                  PSECURITY_DESCRIPTOR descriptor);
  // One file step: action under the folder's mutex (the outermost hold's, inside one); false
  // when the mutex cannot be had.
  template <typename Action>
  bool Step(const WString& folder, Action&& action);

  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  WString held_folder_;  // the folder of the outermost hold; empty without one
};

}  // namespace faxapi
