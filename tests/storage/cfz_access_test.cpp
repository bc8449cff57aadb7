/*
 * Checks how a CfzAccess finds its archive through a configuration module and what it answers for
 * names, times and writes. The path comes from tolvfxcl.ini beside the loaded DLL, so ConfigModule
 * lays out both files before it loads the module. The ScopedMachine holds the drive and is
 * declared first, since the module and the access depend on its files. Without an archive an
 * access still exists, but it reads and lists nothing.
 */
#include "storage/cfz_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>

#include "support/sample_driver.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ScopedMachine;
using testing::WriteTestArchive;

// The sample configuration module loaded from a folder of the machine, with the ini file given.
class ConfigModule {
 public:
  // The ini file is written before the load, so it is in place for whoever asks the module for its
  // settings. A failed load is recorded with EXPECT_NE because gtest's ASSERT macros cannot be
  // used in a constructor; get() then returns null.
  ConfigModule(const ScopedMachine& machine, const std::string& ini) {
    const fs::path folder = machine.drive_c() / "Driver";
    fs::create_directories(folder);
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll", folder / "tolvfxui.dll");
    std::ofstream(folder / "tolvfxcl.ini") << ini;
    module_ = LoadLibraryW(WT("C:\\Driver\\tolvfxui.dll"));
    EXPECT_NE(module_, nullptr);
  }
  // Gives back the one reference taken by the constructor. The tests declare their access after
  // the module, so the access is destroyed first.
  ~ConfigModule() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

TEST(CfzAccess, ServesTheArchiveTheIniFileNames) {
  ScopedMachine machine;
  ConfigModule module(machine, "[common_scope]\r\nArchive_FileName=data\\meta.cfz\r\n");
  // The archive may be written after the module is loaded, but it has to exist before the access
  // is used.
  WriteTestArchive(machine.drive_c() / "Driver" / "data" / "meta.cfz",
                   {ArchiveFile("metadata/config/a.json", "{\"a\": 1}")});
  int context = 0;
  auto access = CfzAccess::Create(module.get(), &context);
  ASSERT_TRUE(access);
  // The context is handed back as the same pointer; only its address matters here.
  EXPECT_EQ(access->context(), &context);
  ASSERT_TRUE(access->source());
  // A relative name in the ini file is joined to the module's folder, not to the current one:
  // data\meta.cfz becomes C:\Driver\data\meta.cfz.
  EXPECT_EQ(access->source()->archive_path(), WT("C:\\Driver\\data\\meta.cfz"));

  EXPECT_THAT(access->ListFiles(WT("")), ElementsAre(WT("metadata/config/a.json")));
  // A folder may be given with backslashes, yet the names come back in full and with the archive's
  // forward slashes.
  EXPECT_THAT(access->ListFiles(WT("metadata\\config")), ElementsAre(WT("metadata/config/a.json")));
  Bytes bytes;
  // The lookup ignores case and the kind of slash, so A.json finds a.json.
  EXPECT_TRUE(access->ReadFile(WT("metadata\\config\\A.json"), bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{\"a\": 1}");
  // An empty name reads nothing, and the bytes left from the read before are cleared.
  EXPECT_FALSE(access->ReadFile(WT(""), bytes));
  EXPECT_THAT(bytes, IsEmpty());
  // Writes are refused for an existing entry as well as for an empty name.
  EXPECT_FALSE(access->WriteFile(WT("metadata/config/a.json"), Bytes{'x'}));
  EXPECT_FALSE(access->WriteFile(WT(""), Bytes{'x'}));
  EXPECT_EQ(access->GetFileTime(WT("metadata/config/a.json")),
            (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
  // An empty name asks for the time of the archive file itself, so this stamp must come back and
  // not the entry's time of 2017.
  const DateTimeStamp archive_time{2022, 2, 2, 2, 2, 2};
  ASSERT_TRUE(LockedSetFileStamp(WT("C:\\Driver\\data\\meta.cfz"), archive_time));
  EXPECT_EQ(access->GetFileTime(WT("")), archive_time);
}

TEST(CfzAccess, WithoutAnArchiveAnswersFailureValues) {
  ScopedMachine machine;
  // Without a module handle there is no archive at all.
  auto without_module = CfzAccess::Create(nullptr, nullptr);
  ASSERT_TRUE(without_module);
  EXPECT_FALSE(without_module->source());
  // Without the key the path is the module's folder, which is no archive.
  ConfigModule module(machine, "[common_scope]\r\nCapsDB_DllName=tolvfxdb.dll\r\n");
  auto without_key = CfzAccess::Create(module.get(), nullptr);
  ASSERT_TRUE(without_key);
  for (CfzAccess* access : {without_module.get(), without_key.get()}) {
    // Starts with one byte, so that the check below proves that a failed read clears the output.
    Bytes bytes{1};
    EXPECT_FALSE(access->ReadFile(WT("metadata/config/a.json"), bytes));
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_THAT(access->ListFiles(WT("")), IsEmpty());
    EXPECT_FALSE(access->WriteFile(WT("a.json"), Bytes{'x'}));
    EXPECT_EQ(access->GetFileTime(WT("metadata/config/a.json")), DateTimeStamp{});
  }
  // Checked without a module only: with the key absent the path is the module's folder, which
  // exists and can have a time of its own.
  EXPECT_EQ(without_module->GetFileTime(WT("")), DateTimeStamp{});
}

TEST(CfzAccess, ReadsTheSampleDriversMetadataArchive) {
  ScopedMachine machine;
  testing::InstallSampleDriver();
  HMODULE module = LoadLibraryW(testing::kSampleConfigModule);
  ASSERT_NE(module, nullptr);
  auto access = CfzAccess::Create(module, nullptr);
  ASSERT_TRUE(access);
  const std::vector<WString> names = access->ListFiles(WT(""));
  for (const WString name : {WT("metadata/config/hookmodules.json"),
                             WT("metadata/config/factory_default_public_devmode.json"),
                             WT("metadata/wording/wording.json")}) {
    EXPECT_THAT(names, Contains(name));
  }
  for (const WString& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    Bytes bytes;
    ASSERT_TRUE(access->ReadFile(name, bytes));
    Json::Value document;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The bytes carry no terminating NUL, so the parser gets an explicit end.
    const char* text = reinterpret_cast<const char*>(bytes.data());
    EXPECT_TRUE(reader->parse(text, text + bytes.size(), &document, nullptr));
    EXPECT_TRUE(document.isObject());
    // Entries carry their files' times.
    EXPECT_GE(access->GetFileTime(name).year, 2000);
  }
  EXPECT_GE(access->GetFileTime(WT("")).year, 2000);
  // The access was made from the module's handle, so it goes before the module is freed.
  access.reset();
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
