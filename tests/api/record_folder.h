// A fax printer with a record store for the tests of the records, and direct access to the
// record files as the driver sees them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/fax_api_storage.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "machine.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes IdBytes(std::int32_t id) {
  const auto n = static_cast<std::uint32_t>(id);
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

// The printer "Fax" on the fax driver, with the directory name "FaxDir" unless given.
class RecordFolderTest : public ::testing::Test {
 protected:
  explicit RecordFolderTest(const WCHAR* directory_name = WT("FaxDir")) {
    AddFaxPrinter(WT("Fax"));
    if (directory_name)
      SetPrinterText(WT("Fax"), WT("common_scope::PrinterDirectoryName"), directory_name);
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    storage_.reset(FaxAPIStorage::Create(&module_lock_, printer_.get()));
  }

  // The host path of the record folder.
  std::filesystem::path Folder() const {
    return *winapi_internal::MapPath(storage_->RecordFolder());
  }
  void Put(const char* name, const Bytes& bytes) const {
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // The file's bytes, or nothing when there is no file.
  std::optional<Bytes> Get(const char* name) const {
    std::ifstream in(Folder() / name, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const char* name) const { return std::filesystem::exists(Folder() / name); }

  ScopedMachine machine_;
  ModuleLock module_lock_;
  std::unique_ptr<PrinterHandle> printer_;
  std::shared_ptr<FaxAPIStorage> storage_;
};

}  // namespace faxapi::testing
