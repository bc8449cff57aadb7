#include "jobcode/personal_data.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "capabilities/metadata.h"
#include "core/module_lock.h"
#include "jobcode/fake_translator.h"
#include "jobcode/job_code_store.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using testing::Buffer;
using testing::BytesOf;

constexpr WCHAR kDriver[] = WT("Fax Driver");
constexpr WCHAR kDirectory[] = WT("printer_dir");
constexpr WCHAR kPrinter[] = WT("Fax");
constexpr WCHAR kConnection[] = WT("\\\\CSR|server\\Fax");

constexpr char kLocalSystem[] = "S-1-5-18";

// A machine whose process user is the given account, with both stores of one printer at hand.
class PersonalDataTest : public ::testing::Test {
 protected:
  // sid: the account's SID; null for an ordinary local user of that name.
  void RunAs(const char* account, const char* sid = nullptr) {
    Json::Value settings;
    settings["user_name"] = account;
    if (sid) settings["user_sid"] = sid;
    machine_.SetSettings(settings);
  }

  std::unique_ptr<PersonalData> Make(const WString& printer = kPrinter) {
    return PersonalData::Create(module_, &lock_, &translator_, &options_, kDriver, kDirectory,
                                printer);
  }
  std::unique_ptr<VeldaStorageIF> Store(int kind, const WString& printer = kPrinter) {
    return VeldaStorageFactory().Create(module_, &lock_, &translator_, &options_, kDriver,
                                        kDirectory, printer, kind);
  }
  // The store's value, or "none".
  std::string Default(int kind, const WString& printer = kPrinter) {
    CallbackBuffer value;
    if (!Store(kind, printer)->GetDefault(value)) return "none";
    const auto bytes = BytesOf(value);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string Current(int kind, const WString& printer = kPrinter) {
    CallbackBuffer value;
    if (!Store(kind, printer)->GetCurrent(value)) return "none";
    const auto bytes = BytesOf(value);
    return std::string(bytes.begin(), bytes.end());
  }
  fs::path MachineFile(const char* name) const {
    return machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Fax Driver" / "_common" / name;
  }

  testing::ScopedMachine machine_;
  HMODULE module_ = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1000));
  ModuleLock lock_;
  MetaDataOptions options_;
  testing::FakeTranslator translator_;
};

TEST_F(PersonalDataTest, CreateRefusesMissingArguments) {
  EXPECT_FALSE(PersonalData::Create(nullptr, &lock_, &translator_, &options_, kDriver, kDirectory,
                                    kPrinter));
  EXPECT_FALSE(PersonalData::Create(module_, nullptr, &translator_, &options_, kDriver, kDirectory,
                                    kPrinter));
  EXPECT_FALSE(
      PersonalData::Create(module_, &lock_, nullptr, &options_, kDriver, kDirectory, kPrinter));
  EXPECT_FALSE(
      PersonalData::Create(module_, &lock_, &translator_, nullptr, kDriver, kDirectory, kPrinter));
  EXPECT_FALSE(
      PersonalData::Create(module_, &lock_, &translator_, &options_, WT(""), kDirectory, kPrinter));
  EXPECT_FALSE(
      PersonalData::Create(module_, &lock_, &translator_, &options_, kDriver, WT(""), kPrinter));
  EXPECT_FALSE(
      PersonalData::Create(module_, &lock_, &translator_, &options_, kDriver, kDirectory, WT("")));
  EXPECT_TRUE(Make());
}

TEST_F(PersonalDataTest, MachineCurrentJobCodeMovesIntoTheUsersStore) {
  RunAs("alice");
  ASSERT_TRUE(Store(kMachineJobCodeStore)->SetCurrent(Buffer("shared")));
  CallbackBuffer value;
  EXPECT_TRUE(Make()->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("shared"));
  EXPECT_EQ(Current(kUserJobCodeStore), "shared");
  EXPECT_FALSE(fs::exists(MachineFile("current_jobcode.dat")));

  // The user's own value comes first from then on.
  ASSERT_TRUE(Store(kUserJobCodeStore)->SetCurrent(Buffer("mine")));
  ASSERT_TRUE(Store(kMachineJobCodeStore)->SetCurrent(Buffer("shared again")));
  EXPECT_TRUE(Make()->GetCurrent(value));
  EXPECT_EQ(BytesOf(value), BytesOf("mine"));
  EXPECT_TRUE(fs::exists(MachineFile("current_jobcode.dat")));
}

TEST_F(PersonalDataTest, NoValueMovesForTheSystemAccountOrAConnection) {
  struct Case {
    const char* account;
    const char* sid;
    const WCHAR* printer;
  };
  for (const Case c :
       {Case{"SYSTEM", kLocalSystem, kPrinter}, Case{"alice", nullptr, kConnection}}) {
    SCOPED_TRACE(c.account);
    RunAs(c.account, c.sid);
    ASSERT_TRUE(Store(kMachineJobCodeStore)->SetCurrent(Buffer("shared")));
    CallbackBuffer value;
    EXPECT_TRUE(Make(c.printer)->GetCurrent(value));
    EXPECT_EQ(BytesOf(value), BytesOf("shared"));
    EXPECT_EQ(Current(kUserJobCodeStore, c.printer), "none");
    EXPECT_TRUE(fs::exists(MachineFile("current_jobcode.dat")));
  }
  // Nor does the system account's default.
  RunAs("SYSTEM", kLocalSystem);
  ASSERT_TRUE(Store(kMachineJobCodeStore)->SetDefault(Buffer("factory")));
  fs::copy_file(MachineFile("default_jobcode.dat"), MachineFile("factory_jobcode.dat"));
  CallbackBuffer value;
  EXPECT_TRUE(Make()->GetDefault(value));
  EXPECT_EQ(Default(kUserJobCodeStore), "none");
  EXPECT_TRUE(fs::exists(MachineFile("factory_jobcode.dat")));
}

TEST_F(PersonalDataTest, MachineDefaultWinsWhileThereIsOne) {
  RunAs("alice");
  CallbackBuffer value = Buffer("before");
  EXPECT_FALSE(Make()->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("before"));

  ASSERT_TRUE(Store(kMachineJobCodeStore)->SetDefault(Buffer("machine")));
  fs::copy_file(MachineFile("default_jobcode.dat"), MachineFile("factory_jobcode.dat"));
  EXPECT_TRUE(Make()->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("machine"));
  EXPECT_EQ(Default(kUserJobCodeStore), "machine");
  EXPECT_FALSE(fs::exists(MachineFile("factory_jobcode.dat")));
  EXPECT_TRUE(fs::exists(MachineFile("default_jobcode.dat")));

  ASSERT_TRUE(Make()->SetDefault(Buffer("mine")));
  EXPECT_EQ(Default(kUserJobCodeStore), "mine");
  EXPECT_TRUE(Make()->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("machine"));

  ASSERT_TRUE(Store(kMachineJobCodeStore)->Delete(WT("default_jobcode")));
  ASSERT_TRUE(Make()->SetDefault(Buffer("mine")));
  EXPECT_TRUE(Make()->GetDefault(value));
  EXPECT_EQ(BytesOf(value), BytesOf("mine"));
}

TEST_F(PersonalDataTest, SystemAccountWritesItsDefaultIntoTheMachineStore) {
  RunAs("SYSTEM", kLocalSystem);
  ASSERT_TRUE(Make()->SetDefault(Buffer("factory")));
  EXPECT_EQ(Default(kMachineJobCodeStore), "factory");
  EXPECT_EQ(Default(kUserJobCodeStore), "none");
}

TEST_F(PersonalDataTest, TheSystemAccountIsKnownByItsSidNotByItsName) {
  // An ordinary account that is merely named system is one user among others: its values go to
  // its own store and the machine's current job code moves to it.
  for (const char* name : {"system", "SYSTEM"}) {
    SCOPED_TRACE(name);
    RunAs(name);
    ASSERT_TRUE(Make()->SetDefault(Buffer("mine")));
    EXPECT_EQ(Default(kMachineJobCodeStore), "none");
    EXPECT_EQ(Default(kUserJobCodeStore), "mine");
    options_.flags = MetaDataOptions::kSessionFlags;
    ASSERT_TRUE(Make()->SetCurrent(Buffer("current"), WT("")));
    EXPECT_EQ(Current(kMachineJobCodeStore), "none");
    Make()->DeleteCurrent();

    ASSERT_TRUE(Store(kMachineJobCodeStore)->SetCurrent(Buffer("shared")));
    CallbackBuffer value;
    EXPECT_TRUE(Make()->GetCurrent(value));
    EXPECT_EQ(Current(kUserJobCodeStore), "shared");
    EXPECT_FALSE(fs::exists(MachineFile("current_jobcode.dat")));
    Make()->DeleteCurrent();
  }
  // The local system account under another name is still the system account.
  RunAs("LocalSystem", kLocalSystem);
  ASSERT_TRUE(Make()->SetDefault(Buffer("factory")));
  EXPECT_EQ(Default(kMachineJobCodeStore), "factory");
}

TEST_F(PersonalDataTest, CurrentJobCodeGoesWhereTheAccountAndOptionsSay) {
  struct Case {
    const char* account;
    const char* sid;
    std::int32_t flags;
    int store;
  };
  const Case cases[] = {
      {"alice", nullptr, MetaDataOptions::kSessionFlags, kUserJobCodeStore},
      {"alice", nullptr, MetaDataOptions::kPortInformation, kUserJobCodeStore},
      {"alice", nullptr, MetaDataOptions::kSessionFlags & ~MetaDataOptions::kPortInformation,
       kMachineJobCodeStore},
      {"SYSTEM", kLocalSystem, MetaDataOptions::kSessionFlags, kMachineJobCodeStore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " " + std::to_string(c.flags));
    RunAs(c.account, c.sid);
    options_.flags = c.flags;
    ASSERT_TRUE(Make()->SetCurrent(Buffer("job code"), WT("")));
    EXPECT_EQ(Current(c.store), "job code");
    const int other = c.store == kUserJobCodeStore ? kMachineJobCodeStore : kUserJobCodeStore;
    EXPECT_EQ(Current(other), "none");
    Make()->DeleteCurrent();
    Make()->DeleteMachineCurrent();
    EXPECT_EQ(Current(kUserJobCodeStore), "none");
    EXPECT_EQ(Current(kMachineJobCodeStore), "none");
  }
}

TEST_F(PersonalDataTest, TemporaryValuesAreTakenOnce) {
  for (const char* sid : {static_cast<const char*>(nullptr), kLocalSystem}) {
    SCOPED_TRACE(sid ? sid : "alice");
    RunAs(sid ? "SYSTEM" : "alice", sid);
    const auto data = Make();
    ASSERT_TRUE(data->SetCurrent(Buffer("temporary"), WT("dialog")));
    EXPECT_EQ(Current(kUserJobCodeStore), "none");
    CallbackBuffer value;
    EXPECT_FALSE(data->TakeTemporary(value, WT("")));
    EXPECT_FALSE(data->TakeTemporary(value, WT("other")));
    EXPECT_TRUE(data->TakeTemporary(value, WT("dialog")));
    EXPECT_EQ(BytesOf(value), BytesOf("temporary"));
    value = Buffer("before");
    EXPECT_FALSE(data->TakeTemporary(value, WT("dialog")));
    EXPECT_EQ(BytesOf(value), BytesOf("before"));
  }
}

TEST_F(PersonalDataTest, PopupResultsAreTakenOnce) {
  const std::unique_ptr<PersonalDataIF> data = Make();
  EXPECT_TRUE(data->TakePopupResult(WT("never")));
  EXPECT_TRUE(data->TakePopupResult(WT("")));
  Store(kUserJobCodeStore)->SetPopupResult(WT("confirm"), false);
  EXPECT_FALSE(data->TakePopupResult(WT("confirm")));
  EXPECT_TRUE(data->TakePopupResult(WT("confirm")));
}

}  // namespace
}  // namespace faxapi
