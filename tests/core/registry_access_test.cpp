#include "core/registry_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_processes.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
namespace spooler = winapi_internal::spooler;
using Bytes = std::vector<std::uint8_t>;
using testing::PrinterValue;
using testing::ScopedMachine;
using testing::SetPrinterBytes;
using testing::SetPrinterDword;
using testing::SetPrinterText;

TEST(ScopedValueName, JoinsScopeAndName) {
  EXPECT_EQ(ScopedValueName(kCommonScope, WT("PDL")), WT("common_scope::PDL"));
  EXPECT_EQ(ScopedValueName(kUiScope, WT("Device_Settings")), WT("ui_scope::Device_Settings"));
  EXPECT_EQ(ScopedValueName(WT(""), WT("PDL")), WT("PDL"));
  EXPECT_EQ(ScopedValueName(kCapsDbScope, WT("")), WT("capsdb_scope::"));
}

class RegistryAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    ASSERT_NE(printer_, nullptr);
  }
  std::unique_ptr<RegistryAccess> Store(const WString& key = kPrinterDriverDataKey) {
    return std::make_unique<RegistryAccess>(printer_.get(), nullptr, key);
  }

  ScopedMachine machine_;
  std::unique_ptr<PrinterHandle> printer_;
};

TEST_F(RegistryAccessTest, WritesTypesAndSizesAsGiven) {
  auto store = Store();
  EXPECT_TRUE(store->SetDword(WT("Number"), 0xFEDCBA98u, kCommonScope));
  EXPECT_TRUE(store->SetString(WT("Text"), WT("ab"), kUiScope));
  EXPECT_TRUE(store->SetString(WT("Empty"), WT(""), kUiScope));
  const Bytes block = {0, 1, 2};
  EXPECT_TRUE(store->SetBinaryBuffer(WT("Block"), block, kCapsDbScope));
  EXPECT_TRUE(store->SetBinary(WT("Bare"), block.data(), 2, WT("")));
  EXPECT_FALSE(store->SetBinary(WT("Null"), nullptr, 2, WT("")));
  EXPECT_FALSE(store->SetBinary(WT("Zero"), block.data(), 0, WT("")));
  EXPECT_FALSE(store->SetBinaryBuffer(WT("None"), {}, WT("")));

  struct Expected {
    WString name;
    DWORD type;
    Bytes bytes;
  };
  const Expected expected[] = {
      {WT("common_scope::Number"), REG_DWORD, {0x98, 0xBA, 0xDC, 0xFE}},
      {WT("ui_scope::Text"), REG_SZ, {'a', 0, 'b', 0, 0, 0}},
      {WT("ui_scope::Empty"), REG_SZ, {0, 0}},
      {WT("capsdb_scope::Block"), REG_BINARY, block},
      {WT("Bare"), REG_BINARY, {0, 1}},
  };
  for (const Expected& e : expected) {
    const auto value = PrinterValue(WT("Fax"), e.name);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, e.type);
    EXPECT_EQ(value->bytes, e.bytes);
  }
  EXPECT_EQ(spooler::ListPrinterValues(WT("Fax")).size(), 6u);  // with "common_scope::PDL"
}

TEST_F(RegistryAccessTest, ANamedKeyIsReadWrittenAndDeletedThere) {
  auto store = Store(WT("FaxKey"));
  EXPECT_TRUE(store->SetString(WT("Name"), WT("x"), kCommonScope));
  EXPECT_TRUE(PrinterValue(WT("Fax"), WT("common_scope::Name"), WT("FaxKey")));
  EXPECT_FALSE(PrinterValue(WT("Fax"), WT("common_scope::Name")));
  WString text;
  EXPECT_TRUE(store->GetString(WT("Name"), text, kCommonScope));
  EXPECT_EQ(text, WT("x"));
  EXPECT_TRUE(store->DeleteValue(WT("Name"), kCommonScope));
  EXPECT_FALSE(PrinterValue(WT("Fax"), WT("common_scope::Name"), WT("FaxKey")));
  EXPECT_FALSE(store->DeleteValue(WT("Name"), kCommonScope));
}

TEST_F(RegistryAccessTest, DeletesFromPrinterDriverData) {
  auto store = Store();
  EXPECT_TRUE(store->HasValue(WT("PDL"), kCommonScope));
  EXPECT_FALSE(store->DeleteValue(WT(""), kCommonScope));
  EXPECT_TRUE(store->DeleteValue(WT("PDL"), kCommonScope));
  EXPECT_FALSE(store->HasValue(WT("PDL"), kCommonScope));
}

TEST_F(RegistryAccessTest, DwordsReadAtMostFourBytesOfAnyType) {
  auto store = Store();
  SetPrinterDword(WT("Fax"), WT("common_scope::Four"), 7);
  SetPrinterBytes(WT("Fax"), WT("common_scope::Eight"), REG_BINARY, Bytes(8, 1));
  SetPrinterBytes(WT("Fax"), WT("common_scope::Binary"), REG_BINARY, {1, 0, 0, 0});
  std::uint32_t value = 99;
  EXPECT_TRUE(store->GetDword(WT("Four"), &value, kCommonScope));
  EXPECT_EQ(value, 7u);
  value = 99;
  EXPECT_FALSE(store->GetDword(WT("Eight"), &value, kCommonScope));
  EXPECT_FALSE(store->GetDword(WT("Missing"), &value, kCommonScope));
  EXPECT_EQ(value, 99u);
  EXPECT_TRUE(store->GetDword(WT("Binary"), &value, kCommonScope));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(store->GetDword(WT("Four"), nullptr, kCommonScope));
}

TEST_F(RegistryAccessTest, StringsEndAtTheFirstNulOrTheValuesEnd) {
  auto store = Store();
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Inner"), REG_SZ, {'a', 0, 0, 0, 'b', 0});
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Open"), REG_BINARY, {'a', 0, 'b', 0, 'c'});
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Empty"), REG_SZ, {});
  struct Case {
    const WCHAR* name;
    bool read;
    WString text;
  };
  const Case cases[] = {{WT("Inner"), true, WT("a")},
                        {WT("Open"), true, WT("ab")},
                        {WT("Empty"), false, WT("untouched")},
                        {WT("Missing"), false, WT("untouched")}};
  for (const Case& c : cases) {
    WString text = WT("untouched");
    EXPECT_EQ(store->GetString(c.name, text, kUiScope), c.read);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_FALSE(store->HasValue(WT("Empty"), kUiScope));
}

TEST_F(RegistryAccessTest, ReadBinaryReportsTheSizeEitherWay) {
  auto store = Store();
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Block"), REG_BINARY, {1, 2, 3, 4, 5});
  std::uint8_t buffer[8] = {};
  std::uint32_t needed = 0;
  EXPECT_FALSE(store->ReadBinary(WT("Block"), buffer, 4, &needed, kUiScope));
  EXPECT_EQ(needed, 5u);
  EXPECT_TRUE(store->ReadBinary(WT("Block"), buffer, 8, &needed, kUiScope));
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
  Bytes bytes;
  EXPECT_TRUE(store->GetBinary(WT("Block"), bytes, kUiScope));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_FALSE(store->GetBinary(WT("Missing"), bytes, kUiScope));
}

// While the bidirectional upgrade's values are in place, the device settings and the model name
// are read from them; nothing else is remapped.
TEST_F(RegistryAccessTest, BidirectionalUpgradeMapping) {
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Device_Settings"), REG_BINARY, {1});
  SetPrinterBytes(WT("Fax"), WT("ui_scope::Upgrade_Bidi_Settings"), REG_BINARY, {2});
  SetPrinterText(WT("Fax"), WT("common_scope::PrinterModelName"), WT("Model"));
  SetPrinterText(WT("Fax"), WT("common_scope::Upgrade_Bidi_ModelName"), WT("Upgraded"));
  auto store = Store();

  struct Case {
    const char* worked;  // "missing", or the value of Upgrade_Bidi_Worked
    Bytes settings;
    WString model;
  };
  const Case cases[] = {{"missing", {1}, WT("Model")},
                        {"0", {1}, WT("Model")},
                        {"2", {1}, WT("Model")},
                        {"1", {2}, WT("Upgraded")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worked);
    if (std::string(c.worked) != "missing") {
      SetPrinterDword(WT("Fax"), WT("common_scope::Upgrade_Bidi_Worked"), std::stoul(c.worked));
    }
    Bytes settings;
    EXPECT_TRUE(store->GetBinary(WT("Device_Settings"), settings, kUiScope));
    EXPECT_EQ(settings, c.settings);
    WString model;
    EXPECT_TRUE(store->GetString(WT("PrinterModelName"), model, kCommonScope));
    EXPECT_EQ(model, c.model);
  }

  // With the mapping on: the other operations use the names as given.
  std::uint8_t byte = 0;
  std::uint32_t needed = 0;
  EXPECT_TRUE(store->ReadBinary(WT("Device_Settings"), &byte, 1, &needed, kUiScope));
  EXPECT_EQ(byte, 1);
  EXPECT_TRUE(store->DeleteValue(WT("Device_Settings"), kUiScope));
  EXPECT_FALSE(store->HasValue(WT("Device_Settings"), kUiScope));
  Bytes settings;
  EXPECT_TRUE(store->GetBinary(WT("Device_Settings"), settings, kUiScope));
  EXPECT_EQ(settings, Bytes{2});
  // The scope given is kept, and other names are never remapped.
  EXPECT_FALSE(store->GetBinary(WT("Device_Settings"), settings, kCommonScope));
  SetPrinterText(WT("Fax"), WT("ui_scope::PrinterModelName"), WT("Ui Model"));
  WString model;
  EXPECT_FALSE(store->GetString(WT("PrinterModelName"), model, kUiScope));
  EXPECT_TRUE(store->GetString(WT("printermodelname"), model, kUiScope));
  EXPECT_EQ(model, WT("Ui Model"));
}

TEST_F(RegistryAccessTest, WithoutAPrinterEverythingFails) {
  RegistryAccess store(nullptr, nullptr, kPrinterDriverDataKey);
  std::uint32_t value = 0;
  WString text;
  Bytes bytes;
  EXPECT_FALSE(store.SetDword(WT("PDL"), 1, kCommonScope));
  EXPECT_FALSE(store.SetString(WT("PDL"), WT("x"), kCommonScope));
  EXPECT_FALSE(store.GetDword(WT("PDL"), &value, kCommonScope));
  EXPECT_FALSE(store.GetString(WT("PDL"), text, kCommonScope));
  EXPECT_FALSE(store.GetBinary(WT("PDL"), bytes, kCommonScope));
  EXPECT_FALSE(store.HasValue(WT("PDL"), kCommonScope));
  EXPECT_FALSE(store.DeleteValue(WT("PDL"), kCommonScope));
}

TEST_F(RegistryAccessTest, WritersInSeveralProcessesLoseNoValue) {
  constexpr int kWriters = 5;
  constexpr int kValues = 12;
  const auto codes = testing::RunInChildren(kWriters, [](int writer) {
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("Fax")));
    if (!printer) return 1;
    ModuleLock lock;
    InitializeCriticalSection(&lock.critical_section);
    lock.initialised = true;
    RegistryAccess store(printer.get(), &lock, kPrinterDriverDataKey);
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
      if (!store.SetDword(WString(name.begin(), name.end()), writer * 100 + i, kCapsDbScope)) {
        return 2;
      }
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kWriters, 0));
  auto store = Store();
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
      std::uint32_t value = 0;
      EXPECT_TRUE(store->GetDword(WString(name.begin(), name.end()), &value, kCapsDbScope)) << name;
      EXPECT_EQ(value, static_cast<std::uint32_t>(writer * 100 + i));
    }
  }
}

}  // namespace
}  // namespace faxapi
