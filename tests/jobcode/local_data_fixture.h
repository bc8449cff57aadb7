// The sample driver installed with its configuration module loaded, a printer on it, and an
// in-memory capabilities database and wording store behind a metadata accessor: what the
// per-user settings are made from.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "api/fake_capsdb.h"
#include "capabilities/lang_db.h"
#include "core/module_ini.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "jobcode/data_if.h"
#include "machine.h"
#include "storage/storage_folders.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi::testing {

// Answers one wording, or null (a failed lookup), for every key.
class FakeLangDB : public LangDB {
 public:
  const WCHAR* GetWording(const WCHAR* key, INT) override {
    keys.emplace_back(key ? key : WT("(null)"));
    return wording ? wording->c_str() : nullptr;
  }
  const WCHAR* GetWordingWithPrefix(const WCHAR*, const WCHAR*, INT) override { return WT(""); }

  std::optional<WString> wording = WT("Links");
  std::vector<WString> keys;
};

class DatabasesOnly : public FakeMetaData {
 public:
  DatabasesOnly(CapsDBIF* caps_db, LangDB* lang_db, MetaDataOptions* options)
      : FakeMetaData(caps_db, options), lang_db_(lang_db) {}
  LangDB* GetLangDB() override { return lang_db_; }

 private:
  LangDB* lang_db_;
};

class LocalDataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSampleDriver();
    module_ = LoadLibraryW(kSampleConfigModule);
    ASSERT_NE(module_, nullptr);
    printer_.reset(PrinterHandle::Create(WT("TOLVA FAX")));
    ASSERT_TRUE(printer_);
  }
  void TearDown() override {
    printer_.reset();
    if (module_) FreeLibrary(module_);
  }

  // The per-user document of the sample printer, as a host path.
  std::filesystem::path DocumentFile() {
    const WString folder = MakeStorageFolderPath(
        printer_->GetDriverName(), GetPrinterDirectoryName(printer_.get(), &module_lock_), false);
    return *winapi_internal::MapPath(folder + WT("gui\\config\\localdata.json"));
  }
  void WriteDocument(const std::string& content) {
    std::filesystem::create_directories(DocumentFile().parent_path());
    std::ofstream(DocumentFile(), std::ios::binary | std::ios::trunc) << content;
  }
  std::optional<std::string> ReadDocument() {
    std::ifstream file(DocumentFile(), std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The source's value for the key, or none when it gives none.
  static std::optional<WString> Get(DataIF& data, const WString& key) {
    WString value;
    if (!data.Get(key, value)) return std::nullopt;
    return value;
  }

  ScopedMachine machine_;
  HMODULE module_ = nullptr;
  ModuleLock module_lock_;
  std::unique_ptr<PrinterHandle> printer_;
  FakeCapsDB caps_db_;
  FakeLangDB lang_db_;
  MetaDataOptions options_;
  DatabasesOnly metadata_{&caps_db_, &lang_db_, &options_};
};

}  // namespace faxapi::testing
