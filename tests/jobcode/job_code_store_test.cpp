#include "jobcode/job_code_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/metadata.h"
#include "core/module_lock.h"
#include "core/registry_helpers.h"
#include "jobcode/fake_translator.h"
#include "jobcode/job_code_translator.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr WCHAR kDriver[] = WT("Fax Driver");
constexpr WCHAR kDirectory[] = WT("printer_dir");
constexpr WCHAR kPrinter[] = WT("\\\\server\\Fax");
const WString kStoreKey = WT("SOFTWARE\\TOLVA\\JOBCODEv2\\Fax Driver");
const WString kPrinterKey = kStoreKey + WT("\\printer_dir");

using testing::Buffer;
using testing::BytesOf;
using testing::FakeTranslator;

Bytes StoredBinary(const WString& key, const WString& name) {
  Bytes bytes;
  RegistryReadBinary(HKEY_CURRENT_USER, key, name, bytes);
  return bytes;
}

class JobCodeStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<VeldaStorageIF> Make(int kind, const WString& printer = kPrinter,
                                       const WString& directory = kDirectory) {
    return VeldaStorageFactory().Create(module_, &lock_, &translator_, &options_, kDriver,
                                        directory, printer, kind);
  }

  fs::path CommonFolder() const {
    return machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Fax Driver" / "_common";
  }

  testing::ScopedMachine machine_;
  HMODULE module_ = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1000));
  ModuleLock lock_;
  MetaDataOptions options_;
  FakeTranslator translator_;
};

TEST_F(JobCodeStoreTest, FactoryRefusesMissingArguments) {
  VeldaStorageFactory factory;
  struct Case {
    const char* what;
    HMODULE module;
    ModuleLock* lock;
    JobCodeTranslator* translator;
    MetaDataOptions* options;
    WString driver, directory, printer;
    int kind;
  };
  const Case cases[] = {
      {"kind 2", module_, &lock_, &translator_, &options_, kDriver, kDirectory, kPrinter, 2},
      {"kind -1", module_, &lock_, &translator_, &options_, kDriver, kDirectory, kPrinter, -1},
      {"no driver name", module_, &lock_, &translator_, &options_, WT(""), kDirectory, kPrinter, 0},
      {"no directory", module_, &lock_, &translator_, &options_, kDriver, WT(""), kPrinter, 1},
      {"no printer name", module_, &lock_, &translator_, &options_, kDriver, kDirectory, WT(""), 0},
      {"no translator", module_, &lock_, nullptr, &options_, kDriver, kDirectory, kPrinter, 0},
      {"no lock", module_, nullptr, &translator_, &options_, kDriver, kDirectory, kPrinter, 1},
      {"no options", module_, &lock_, &translator_, nullptr, kDriver, kDirectory, kPrinter, 0},
      {"no module", nullptr, &lock_, &translator_, &options_, kDriver, kDirectory, kPrinter, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(factory.Create(c.module, c.lock, c.translator, c.options, c.driver, c.directory,
                             c.printer, c.kind),
              nullptr)
        << c.what;
  }
  EXPECT_NE(Make(kUserJobCodeStore), nullptr);
  EXPECT_NE(Make(kMachineJobCodeStore), nullptr);
}

TEST_F(JobCodeStoreTest, UserStoreKeepsEncodedValuesPerPrinterName) {
  const auto store = Make(kUserJobCodeStore);
  ASSERT_TRUE(store->SetDefault(Buffer("default")));
  ASSERT_TRUE(store->SetTemporary(WT("dialog"), Buffer("temp")));
  EXPECT_EQ(StoredBinary(kStoreKey, WT("default_jobcode::\\\\server\\Fax")), BytesOf("E:default"));
  EXPECT_EQ(StoredBinary(kStoreKey, WT("temporary_dialog::\\\\server\\Fax")), BytesOf("E:temp"));

  CallbackBuffer value;
  EXPECT_TRUE(store->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("default"));
  EXPECT_TRUE(store->GetTemporary(WT("dialog"), value));
  EXPECT_EQ(BytesOf(value), BytesOf("temp"));

  // Another printer name of the same driver sees none of them.
  const auto other = Make(kUserJobCodeStore, WT("Other"));
  value = Buffer("untouched");
  EXPECT_FALSE(other->GetDefault(value));
  EXPECT_FALSE(other->GetTemporary(WT("dialog"), value));
  EXPECT_EQ(BytesOf(value), BytesOf("untouched"));

  store->DeleteTemporary(WT("dialog"));
  EXPECT_FALSE(store->GetTemporary(WT("dialog"), value));
  EXPECT_TRUE(store->GetDefault(value));
}

TEST_F(JobCodeStoreTest, UserStoreWritesNothingWhenTheEncodingFails) {
  const auto store = Make(kUserJobCodeStore);
  ASSERT_TRUE(store->SetDefault(Buffer("kept")));
  translator_.failing = true;
  EXPECT_FALSE(store->SetDefault(Buffer("new")));
  EXPECT_FALSE(store->SetCurrent(Buffer("new")));
  EXPECT_FALSE(store->SetTemporary(WT("t"), Buffer("new")));
  EXPECT_EQ(StoredBinary(kStoreKey, WT("default_jobcode::\\\\server\\Fax")), BytesOf("E:kept"));
  WString icon;
  EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kStoreKey,
                                  WT("printer_icon_code::\\\\server\\Fax"), icon));
  // An empty value encodes to nothing and is not written either.
  translator_.failing = false;
  EXPECT_FALSE(store->SetDefault(CallbackBuffer()));
  EXPECT_EQ(StoredBinary(kStoreKey, WT("default_jobcode::\\\\server\\Fax")), BytesOf("E:kept"));
}

TEST_F(JobCodeStoreTest, UserStoreReadOfAValueThatDoesNotDecodeAnswersEmpty) {
  const auto store = Make(kUserJobCodeStore);
  const BYTE raw[] = {'x', 'y'};
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kStoreKey,
                                  WT("default_jobcode::\\\\server\\Fax"), raw, sizeof raw));
  CallbackBuffer value = Buffer("before");
  EXPECT_TRUE(store->GetDefault(value));
  EXPECT_EQ(value.size, 0u);
}

TEST_F(JobCodeStoreTest, CurrentJobCodeBelongsToThePrinterDirectoryThatWroteIt) {
  const auto store = Make(kUserJobCodeStore);
  CallbackBuffer value = Buffer("before");
  EXPECT_FALSE(store->GetCurrent(value));  // nothing anywhere; the fallback knows none
  EXPECT_EQ(BytesOf(value), BytesOf("before"));

  ASSERT_TRUE(store->SetCurrent(Buffer("current")));
  WString icon;
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kStoreKey,
                                 WT("printer_icon_code::\\\\server\\Fax"), icon));
  EXPECT_EQ(icon, kDirectory);
  EXPECT_TRUE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("current"));

  // The same printer name under another printer directory: the value is not read.
  const auto moved = Make(kUserJobCodeStore, kPrinter, WT("PRINTER_DIR"));
  value = Buffer("before");
  EXPECT_FALSE(moved->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));
}

TEST_F(JobCodeStoreTest, CurrentJobCodeFromThePerPrinterKeyWithoutAnIconCode) {
  const BYTE encoded[] = {'E', ':', 'o', 'l', 'd'};
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kPrinterKey, WT("current_jobcode"), encoded,
                                  sizeof encoded));
  const auto store = Make(kUserJobCodeStore);
  CallbackBuffer value;
  EXPECT_TRUE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("old"));

  // Once this store wrote its own, the per-printer value is no longer looked at.
  ASSERT_TRUE(store->SetCurrent(Buffer("new")));
  EXPECT_TRUE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("new"));

  store->DeleteCurrent();
  value = Buffer("before");
  EXPECT_FALSE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));
  EXPECT_TRUE(StoredBinary(kPrinterKey, WT("current_jobcode")).empty());
  EXPECT_TRUE(StoredBinary(kStoreKey, WT("current_jobcode::\\\\server\\Fax")).empty());
  store->DeleteCurrent();  // nothing left to delete is no error
}

TEST_F(JobCodeStoreTest, PopupResults) {
  const auto store = Make(kUserJobCodeStore);
  EXPECT_TRUE(store->GetPopupResult(WT("confirm")));
  store->SetPopupResult(WT("confirm"), false);
  EXPECT_FALSE(store->GetPopupResult(WT("confirm")));
  DWORD stored = 7;
  EXPECT_TRUE(RegistryReadDword(HKEY_CURRENT_USER, kStoreKey,
                                WT("popupresult_confirm::\\\\server\\Fax"), &stored));
  EXPECT_EQ(stored, 0u);
  store->SetPopupResult(WT("confirm"), true);
  EXPECT_TRUE(store->GetPopupResult(WT("confirm")));
  store->SetPopupResult(WT("confirm"), false);
  store->DeletePopupResult(WT("confirm"));
  EXPECT_TRUE(store->GetPopupResult(WT("confirm")));

  // A value of another type counts as missing.
  const BYTE zero[4] = {};
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kStoreKey,
                                  WT("popupresult_binary::\\\\server\\Fax"), zero, sizeof zero));
  EXPECT_TRUE(store->GetPopupResult(WT("binary")));
}

TEST_F(JobCodeStoreTest, UserStoreOpensTheHiveOfTheUserTheThreadRunsAs) {
  Json::Value settings;
  settings["user_name"] = "service";
  machine_.SetSettings(settings);
  winapi_internal::ImpersonateUserForTesting(WT("client"));
  ASSERT_TRUE(Make(kUserJobCodeStore)->SetDefault(Buffer("client's")));
  winapi_internal::ImpersonateUserForTesting(WT(""));
  CallbackBuffer value;
  EXPECT_FALSE(Make(kUserJobCodeStore)->GetDefault(value));  // the service's own hive

  winapi_internal::ImpersonateUserForTesting(WT("client"));
  EXPECT_TRUE(Make(kUserJobCodeStore)->GetDefault(value));
  winapi_internal::ImpersonateUserForTesting(WT(""));
  EXPECT_EQ(BytesOf(value), BytesOf("client's"));
}

TEST_F(JobCodeStoreTest, OperationsEachStoreDoesNotHave) {
  const auto user = Make(kUserJobCodeStore);
  const auto machine = Make(kMachineJobCodeStore);
  EXPECT_FALSE(user->Delete(WT("current_jobcode")));
  CallbackBuffer value = Buffer("before");
  EXPECT_FALSE(machine->SetTemporary(WT("t"), Buffer("x")));
  EXPECT_FALSE(machine->GetTemporary(WT("t"), value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));
  machine->SetPopupResult(WT("p"), false);
  EXPECT_TRUE(machine->GetPopupResult(WT("p")));
  machine->DeleteTemporary(WT("t"));
  machine->DeletePopupResult(WT("p"));
  machine->Reserved();
  user->Reserved();
}

TEST_F(JobCodeStoreTest, MachineStoreKeepsEachValueAsAFileOfEncodedBytes) {
  const auto store = Make(kMachineJobCodeStore);
  ASSERT_TRUE(store->SetDefault(Buffer("default")));
  ASSERT_TRUE(store->SetCurrent(Buffer("current")));
  const fs::path folder = CommonFolder();
  auto content = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(content(folder / "default_jobcode.dat"), BytesOf("E:default"));
  EXPECT_EQ(content(folder / "current_jobcode.dat"), BytesOf("E:current"));

  // Another store of the same driver, whatever its printer, shares them.
  const auto other = Make(kMachineJobCodeStore, WT("Other"), WT("other_dir"));
  CallbackBuffer value;
  EXPECT_TRUE(other->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("default"));
  EXPECT_TRUE(other->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("current"));

  store->DeleteCurrent();  // the machine store deletes by name only
  EXPECT_TRUE(fs::exists(folder / "current_jobcode.dat"));
  EXPECT_TRUE(store->Delete(WT("current_jobcode")));
  EXPECT_FALSE(fs::exists(folder / "current_jobcode.dat"));
  value = Buffer("before");
  EXPECT_FALSE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));
  EXPECT_FALSE(store->Delete(WT("current_jobcode")));
}

TEST_F(JobCodeStoreTest, MachineStoreKeepsItsValueWhenTheEncodingFails) {
  const auto store = Make(kMachineJobCodeStore);
  ASSERT_TRUE(store->SetCurrent(Buffer("kept")));
  translator_.failing = true;
  EXPECT_FALSE(store->SetCurrent(Buffer("new")));
  translator_.failing = false;
  CallbackBuffer value;
  EXPECT_TRUE(store->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("kept"));

  // An empty value is stored as an empty file, which reads back empty.
  EXPECT_TRUE(store->SetCurrent(CallbackBuffer()));
  EXPECT_EQ(fs::file_size(CommonFolder() / "current_jobcode.dat"), 0u);
  EXPECT_TRUE(store->GetCurrent(value));
  EXPECT_EQ(value.size, 0u);
}

TEST_F(JobCodeStoreTest, MachineStoreFileThatCannotBeReadLeavesTheOutput) {
  fs::create_directories(CommonFolder() / "default_jobcode.dat");
  const auto store = Make(kMachineJobCodeStore);
  CallbackBuffer value = Buffer("before");
  EXPECT_FALSE(store->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));
}

TEST_F(JobCodeStoreTest, MachineStoreDeletesOnlyFilesOfItsFolder) {
  const fs::path outside = CommonFolder().parent_path() / "victim.dat";
  fs::create_directories(CommonFolder());
  std::ofstream(outside) << "x";
  std::ofstream(CommonFolder() / "factory_jobcode.dat") << "x";
  const auto store = Make(kMachineJobCodeStore);
  for (const WString name :
       {WT("..\\victim"), WT("../victim"), WT("C:victim"), WT("*"), WT(".."), WT("")}) {
    EXPECT_FALSE(store->Delete(name));
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(store->Delete(WT("factory_jobcode")));
  EXPECT_FALSE(fs::exists(CommonFolder() / "factory_jobcode.dat"));
}

// Both stores over the sample driver's job-code module.
TEST(JobCodeStoreWithSampleModule, ValuesRoundTripEncodedByTheModule) {
  testing::ScopedMachine machine;
  testing::InstallSampleDriver();
  const HMODULE config =
      LoadLibraryExW(testing::kSampleConfigModule, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_TRUE(config);
  {
    const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(config));
    ModuleLock lock;
    MetaDataOptions options;
    for (const int kind : {kUserJobCodeStore, kMachineJobCodeStore}) {
      const auto store = VeldaStorageFactory().Create(config, &lock, translator.get(), &options,
                                                      kDriver, kDirectory, kPrinter, kind);
      ASSERT_TRUE(store);
      const Bytes job_code = {0x78, 0x9C, 0x00, 0x01, 0xFF};
      ASSERT_TRUE(store->SetCurrent(CallbackBuffer(job_code)));
      CallbackBuffer value;
      EXPECT_TRUE(store->GetCurrent(value)) << kind;
      EXPECT_EQ(BytesOf(value), job_code) << kind;
    }
    const Bytes stored = StoredBinary(kStoreKey, WT("current_jobcode::\\\\server\\Fax"));
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 10), "TOLVA-JC1:");
  }
  FreeLibrary(config);
}

}  // namespace
}  // namespace faxapi
