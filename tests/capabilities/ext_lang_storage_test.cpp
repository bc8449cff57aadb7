/*
 * Covers the storage that takes extra wording documents from a package file and keeps one model's
 * set, compressed, in the printer's driver data. The tests write a package, call CheckPackage to
 * take it over, and then call Rebuild, which stores the wording and an identifier such as
 * "2.1@m1". Results are read back through the storage and, as a cross-check, straight from the
 * registry values. The identifier decides whether a later Rebuild has work to do, and the last
 * test shows the wording store's caches depending on it too.
 */
#include "capabilities/ext_lang_storage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/compression.h"
#include "core/locked_file.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "machine.h"
#include "storage/string_hash.h"
#include "support/child_processes.h"
#include "support/printers.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"
#include "wording_fixture.h"

namespace faxapi {
namespace {

using testing::ArchiveFile;

class ExtLangStorageTest : public ::testing::Test {
 protected:
  ExtLangStorageTest() {
    testing::AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    storage_.reset(ExtLangStorage::Create(nullptr, &lock_, printer_.get()));
  }

  std::filesystem::path Host(const WString& path) { return *winapi_internal::MapPath(path); }
  void WritePackage(const std::vector<testing::TestArchiveEntry>& entries) {
    testing::WriteTestArchive(Host(storage_->GetDefaultPackagePath()), entries);
  }
  WString StoredId() {
    WString id;
    RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
        .GetString(WT("ExtModelWordingID"), id, kUiScope);
    return id;
  }
  std::string StoredText() {
    std::vector<std::uint8_t> blob, text;
    RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
        .GetBinary(WT("ExtModelWording"), blob, kUiScope);
    // A value that does not decompress gives "(none)", which is no JSON text and so cannot match
    // an expected document.
    if (!DecompressData(blob.data(), blob.size(), &text)) return "(none)";
    return std::string(text.begin(), text.end());
  }

  // Members are destroyed in reverse order, so storage_ goes before the lock and printer it was
  // made with, and the simulated machine goes last.
  testing::ScopedMachine machine_;
  ModuleLock lock_;
  std::unique_ptr<PrinterHandle> printer_;
  std::unique_ptr<ExtLangStorage> storage_;
};

TEST_F(ExtLangStorageTest, PathsLieInTheDriversCommonFolder) {
  const WString folder = WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common");
  EXPECT_EQ(storage_->GetDefaultPackagePath(), folder + WT("\\extraw.cfz"));
  EXPECT_EQ(storage_->GetLocalPackagePath(), folder + WT("\\extbin.cfz"));
  EXPECT_EQ(storage_->GetVersionCachePath(), folder + WT("\\extwording_version_hash.dat"));
  // The name is lower-cased and the slash, character 0x2F, becomes "_2f", so it cannot act as a
  // path separator.
  EXPECT_EQ(ExtLangStorage::LowerModelName(WT("A/B")), WT("a_2fb"));
  WString version, model;
  // The split is at the first "@", so a model name may contain one; without an "@" the call fails.
  EXPECT_TRUE(ExtLangStorage::SplitWordingId(WT("2.1@m1@x"), version, model));
  EXPECT_EQ(version, WT("2.1"));
  EXPECT_EQ(model, WT("m1@x"));
  EXPECT_FALSE(ExtLangStorage::SplitWordingId(WT("2.1"), version, model));
  EXPECT_EQ(ExtLangStorage::MakeWordingId(WT("2.1"), WT("m1")), WT("2.1@m1"));
}

TEST_F(ExtLangStorageTest, APackageGivesEachModelItsVersion) {
  WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": "v"})"),
                ArchiveFile("wording/m1/info.json", R"({"release_version": "2.1"})"),
                ArchiveFile("wording/m2/ja.json", R"({"k": "w"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  EXPECT_TRUE(LockedFileExists(storage_->GetLocalPackagePath()));
  EXPECT_EQ(storage_->GetPackageVersion(WT("M1")), WT("2.1"));
  // m2 has no info.json and falls back to "1.0"; m3 is not in the package and has no version. The
  // lookup of "M1" above shows that the case of a model name is ignored.
  EXPECT_EQ(storage_->GetPackageVersion(WT("m2")), WT("1.0"));
  EXPECT_EQ(storage_->GetPackageVersion(WT("m3")), WT(""));

  // Without a package the copy and the version cache go.
  std::filesystem::remove(Host(storage_->GetDefaultPackagePath()));
  EXPECT_TRUE(storage_->CheckPackage(nullptr));
  EXPECT_FALSE(LockedFileExists(storage_->GetLocalPackagePath()));
  EXPECT_FALSE(LockedFileExists(storage_->GetVersionCachePath()));
  EXPECT_EQ(storage_->GetPackageVersion(WT("M1")), WT(""));
  EXPECT_FALSE(storage_->Rebuild(WT("M1")));
  EXPECT_EQ(StoredId(), WT(""));
}

TEST_F(ExtLangStorageTest, RebuildStoresTheModelsDocumentsUnlessTheStoredOnesAreCurrent) {
  WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": "v"})"),
                ArchiveFile("wording/m1/info.json", R"({"release_version": "2.1"})"),
                ArchiveFile("wording/m10/fr.json", R"({"k": "f"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  ASSERT_TRUE(storage_->Rebuild(WT("M1")));
  EXPECT_EQ(StoredId(), WT("2.1@m1"));
  // Members come out sorted by name, and "model_name" is added by the rebuild. The "fr" document
  // lies under wording/m10, yet it is part of the text expected for m1.
  EXPECT_EQ(StoredText(), R"({"en":{"k":"v"},"fr":{"k":"f"},"info":{"release_version":"2.1"},)"
                          R"("model_name":"m1"})");
  EXPECT_EQ(storage_->GetStoredVersion(WT("M1")), WT("2.1"));
  EXPECT_EQ(storage_->GetStoredVersion(WT("M2")), WT(""));
  Json::Value wording;
  ASSERT_TRUE(storage_->GetModelWording(WT("M1"), WT("EN"), wording));
  EXPECT_EQ(wording["k"].asString(), "v");
  EXPECT_FALSE(storage_->GetModelWording(WT("M2"), WT("en"), wording));
  EXPECT_FALSE(storage_->GetModelWording(WT("M1"), WT("de"), wording));

  // A current stored text stays; an older package version, or one of another form, too.
  RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
      .SetString(WT("ExtModelWordingID"), WT("2.1@m1"), kUiScope);
  const std::string stored = StoredText();
  // Each package holds new text, so an unchanged StoredText shows that Rebuild returned true
  // without replacing anything. Against the stored 2.1, neither the same version, the older 1.9
  // nor the shorter form 2 counts as newer; 2.2 below does.
  for (const char* version : {"2.1", "1.9", "2"}) {
    WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": "new"})"),
                  ArchiveFile("wording/m1/info.json",
                              std::string(R"({"release_version": ")") + version + "\"}")});
    ASSERT_TRUE(storage_->CheckPackage(nullptr));
    EXPECT_TRUE(storage_->Rebuild(WT("M1"))) << version;
    EXPECT_EQ(StoredText(), stored) << version;
  }
  WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": "new"})"),
                ArchiveFile("wording/m1/info.json", R"({"release_version": "2.2"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  EXPECT_TRUE(storage_->Rebuild(WT("M1")));
  EXPECT_EQ(StoredId(), WT("2.2@m1"));
  ASSERT_TRUE(storage_->GetModelWording(WT("M1"), WT("en"), wording));
  EXPECT_EQ(wording["k"].asString(), "new");
}

// Documents that are empty, unreadable or no JSON are left out; the others are kept, whatever
// their languages are called.
TEST_F(ExtLangStorageTest, RebuildKeepsEveryDocumentThatParses) {
  WritePackage({ArchiveFile("wording/m1/de.json", ""),
                ArchiveFile("wording/m1/en.json", R"({"k": "v"})"),
                ArchiveFile("wording/m1/es.json", R"({"k": )"),
                ArchiveFile("wording/m1/it.json", std::string("\0{}", 3)),
                ArchiveFile("wording/m1/x\"y.json", R"({"k": "q"})"),
                // Read by name, "\\" counts as "/": this entry cannot be read.
                ArchiveFile("wording/m1/a\\b.json", R"({"k": "b"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  ASSERT_TRUE(storage_->Rebuild(WT("M1")));
  // The empty de, the cut-off es, the it document with its leading NUL and the backslash entry are
  // missing. The quote in the language name is escaped, so the stored text still parses as one
  // document.
  EXPECT_EQ(StoredText(), R"({"en":{"k":"v"},"model_name":"m1","x\"y":{"k":"q"}})");
  Json::Value wording;
  ASSERT_TRUE(storage_->GetModelWording(WT("M1"), WT("en"), wording));
  EXPECT_EQ(wording["k"].asString(), "v");
  ASSERT_TRUE(storage_->GetModelWording(WT("M1"), WT("X\"Y"), wording));
  EXPECT_EQ(wording["k"].asString(), "q");
  EXPECT_FALSE(storage_->GetModelWording(WT("M1"), WT("de"), wording));
  EXPECT_FALSE(storage_->GetModelWording(WT("M1"), WT("es"), wording));
  // What was stored is current.
  const std::string stored = StoredText();
  EXPECT_TRUE(storage_->Rebuild(WT("M1")));
  EXPECT_EQ(StoredText(), stored);
}

// The largest file below the folder, in bytes.
std::uintmax_t LargestFile(const std::filesystem::path& folder) {
  std::uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
  }
  return largest;
}

// A rebuild interrupted between its two writes (here: files may not grow enough for the new
// wording) keeps the identifier it found, so the next rebuild writes both; a new identifier
// over the old wording would keep that wording current for good.
TEST_F(ExtLangStorageTest, TheIdentifierIsWrittenOnlyAfterTheWording) {
  WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": "old"})"),
                ArchiveFile("wording/m1/info.json", R"({"release_version": "2.1"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  ASSERT_TRUE(storage_->Rebuild(WT("M1")));
  ASSERT_EQ(StoredId(), WT("2.1@m1"));

  // A fixed seed keeps the run repeatable. Random hex digits carry four bits each, so 200000 of
  // them cannot be expected to compress below about 100000 bytes, far over the 16384 allowed
  // below.
  std::mt19937 random(7);
  std::string large(200000, '0');
  for (char& c : large) c = "0123456789abcdef"[random() % 16];
  WritePackage({ArchiveFile("wording/m1/en.json", R"({"k": ")" + large + "\"}"),
                ArchiveFile("wording/m1/info.json", R"({"release_version": "2.2"})")});
  ASSERT_TRUE(storage_->CheckPackage(nullptr));
  // Measured after the first rebuild, so the files already there may still grow by 16384 bytes:
  // enough for a short identifier, too little for the wording.
  const rlim_t limit = LargestFile(machine_.folder() / "spooler") + 16384;
  // The limit holds for the whole process, and an ordinary process cannot raise a lowered hard
  // limit again, so it is set in a child. Ignoring SIGXFSZ turns an oversized write into an error
  // instead of ending the child. Exit code 2 means the limit could not be set, 1 that the rebuild
  // claimed success, 0 that it reported failure.
  EXPECT_EQ(testing::WaitChild(testing::StartChild([&] {
              std::signal(SIGXFSZ, SIG_IGN);
              const rlimit size{limit, limit};
              if (setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
              return storage_->Rebuild(WT("M1")) ? 1 : 0;
            })),
            0);
  EXPECT_EQ(StoredId(), WT("2.1@m1"));

  // Runs in the parent, without the limit: the stored 2.1 is still older than 2.2, so both values
  // are written now.
  EXPECT_TRUE(storage_->Rebuild(WT("M1")));
  EXPECT_EQ(StoredId(), WT("2.2@m1"));
  Json::Value wording;
  ASSERT_TRUE(storage_->GetModelWording(WT("M1"), WT("en"), wording));
  EXPECT_EQ(wording["k"].asString(), large);
}

// The wording store takes the stored wording for a model that the archive lacks, and its caches
// then check the version.
class ExtWordingInTheStore : public testing::WordingTest {};

TEST_F(ExtWordingInTheStore, StandsInForTheArchivesModelDocument) {
  archive_.entries["metadata/wording/common/english.json"] = R"({"common": "C", "k": "common"})";
  caps_db_.model = WT("M1");
  Load();
  EXPECT_EQ(Wording(WT("k")), WT("common"));
  std::unique_ptr<ExtLangStorage> storage(ExtLangStorage::Create(nullptr, &lock_, printer_.get()));
  testing::WriteTestArchive(*winapi_internal::MapPath(storage->GetDefaultPackagePath()),
                            {ArchiveFile("wording/m1/english.json", R"({"k": "extended"})"),
                             ArchiveFile("wording/m1/info.json", R"({"release_version": "3"})")});
  EXPECT_TRUE(store_->CheckExtWordingPackage(nullptr));
  EXPECT_TRUE(store_->RebuildExtWording(WT("M1")));
  EXPECT_EQ(Wording(WT("k")), WT("common"));  // the tables stay until the next load
  // Without model wording the caches were written with the id check: the new version passes
  // them by.
  Load();
  EXPECT_EQ(Wording(WT("k")), WT("extended"));
  EXPECT_EQ(Wording(WT("common")), WT("C"));
  // The change to C2 goes unseen because the caches are still accepted: the stored identifier has
  // not changed since they were written.
  archive_.entries["metadata/wording/common/english.json"] = R"({"common": "C2"})";
  Load();
  EXPECT_EQ(Wording(WT("common")), WT("C"));  // from the caches, which carry the version
  // An identifier other than the one the caches carry makes them stale, so the archive is read
  // again and C2 appears. The stored wording itself is untouched, so "k" keeps its value.
  RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
      .SetString(WT("ExtModelWordingID"), WT("4@m1"), kUiScope);
  Load();
  EXPECT_EQ(Wording(WT("common")), WT("C2"));
  EXPECT_EQ(Wording(WT("k")), WT("extended"));

  // Wording from the archive writes them without the check.
  archive_.entries["metadata/wording/M1/english.json"] = R"({"k": "archive"})";
  // Moving the archive's time on makes the caches out of date, so this load reads the new model
  // document.
  ++archive_.time.second;
  Load();
  EXPECT_EQ(Wording(WT("k")), WT("archive"));
  // The same kind of change to the identifier now has no effect: the caches were written without
  // the check, so they are accepted and C3 stays unseen.
  RegistryAccess(printer_.get(), &lock_, kPrinterDriverDataKey)
      .SetString(WT("ExtModelWordingID"), WT("5@m1"), kUiScope);
  archive_.entries["metadata/wording/common/english.json"] = R"({"common": "C3"})";
  Load();
  EXPECT_EQ(Wording(WT("common")), WT("C2"));
}

}  // namespace
}  // namespace faxapi
