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
  EXPECT_EQ(ScopedValueName(kCommonScope, u"PDL"), u"common_scope::PDL");
  EXPECT_EQ(ScopedValueName(kUiScope, u"Device_Settings"), u"ui_scope::Device_Settings");
  EXPECT_EQ(ScopedValueName(u"", u"PDL"), u"PDL");
  EXPECT_EQ(ScopedValueName(kCapsDbScope, u""), u"capsdb_scope::");
}

class RegistryAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AddFaxPrinter(u"Fax");
    printer_.reset(PrinterHandle::Create(u"Fax"));
    ASSERT_NE(printer_, nullptr);
  }
  std::unique_ptr<RegistryAccess> Store(const std::u16string& key = kPrinterDriverDataKey) {
    return std::make_unique<RegistryAccess>(printer_.get(), nullptr, key);
  }

  ScopedMachine machine_;
  std::unique_ptr<PrinterHandle> printer_;
};

TEST_F(RegistryAccessTest, WritesTypesAndSizesAsGiven) {
  auto store = Store();
  EXPECT_TRUE(store->SetDword(u"Number", 0xFEDCBA98u, kCommonScope));
  EXPECT_TRUE(store->SetString(u"Text", u"ab", kUiScope));
  EXPECT_TRUE(store->SetString(u"Empty", u"", kUiScope));
  const Bytes block = {0, 1, 2};
  EXPECT_TRUE(store->SetBinaryBuffer(u"Block", block, kCapsDbScope));
  EXPECT_TRUE(store->SetBinary(u"Bare", block.data(), 2, u""));
  EXPECT_FALSE(store->SetBinary(u"Null", nullptr, 2, u""));
  EXPECT_FALSE(store->SetBinary(u"Zero", block.data(), 0, u""));
  EXPECT_FALSE(store->SetBinaryBuffer(u"None", {}, u""));

  struct Expected {
    std::u16string name;
    DWORD type;
    Bytes bytes;
  };
  const Expected expected[] = {
      {u"common_scope::Number", REG_DWORD, {0x98, 0xBA, 0xDC, 0xFE}},
      {u"ui_scope::Text", REG_SZ, {'a', 0, 'b', 0, 0, 0}},
      {u"ui_scope::Empty", REG_SZ, {0, 0}},
      {u"capsdb_scope::Block", REG_BINARY, block},
      {u"Bare", REG_BINARY, {0, 1}},
  };
  for (const Expected& e : expected) {
    const auto value = PrinterValue(u"Fax", e.name);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, e.type);
    EXPECT_EQ(value->bytes, e.bytes);
  }
  EXPECT_EQ(spooler::ListPrinterValues(u"Fax").size(), 6u);  // with "common_scope::PDL"
}

TEST_F(RegistryAccessTest, ANamedKeyIsReadWrittenAndDeletedThere) {
  auto store = Store(u"FaxKey");
  EXPECT_TRUE(store->SetString(u"Name", u"x", kCommonScope));
  EXPECT_TRUE(PrinterValue(u"Fax", u"common_scope::Name", u"FaxKey"));
  EXPECT_FALSE(PrinterValue(u"Fax", u"common_scope::Name"));
  std::u16string text;
  EXPECT_TRUE(store->GetString(u"Name", text, kCommonScope));
  EXPECT_EQ(text, u"x");
  EXPECT_TRUE(store->DeleteValue(u"Name", kCommonScope));
  EXPECT_FALSE(PrinterValue(u"Fax", u"common_scope::Name", u"FaxKey"));
  EXPECT_FALSE(store->DeleteValue(u"Name", kCommonScope));
}

TEST_F(RegistryAccessTest, DeletesFromPrinterDriverData) {
  auto store = Store();
  EXPECT_TRUE(store->HasValue(u"PDL", kCommonScope));
  EXPECT_FALSE(store->DeleteValue(u"", kCommonScope));
  EXPECT_TRUE(store->DeleteValue(u"PDL", kCommonScope));
  EXPECT_FALSE(store->HasValue(u"PDL", kCommonScope));
}

TEST_F(RegistryAccessTest, DwordsReadAtMostFourBytesOfAnyType) {
  auto store = Store();
  SetPrinterDword(u"Fax", u"common_scope::Four", 7);
  SetPrinterBytes(u"Fax", u"common_scope::Eight", REG_BINARY, Bytes(8, 1));
  SetPrinterBytes(u"Fax", u"common_scope::Binary", REG_BINARY, {1, 0, 0, 0});
  std::uint32_t value = 99;
  EXPECT_TRUE(store->GetDword(u"Four", &value, kCommonScope));
  EXPECT_EQ(value, 7u);
  value = 99;
  EXPECT_FALSE(store->GetDword(u"Eight", &value, kCommonScope));
  EXPECT_FALSE(store->GetDword(u"Missing", &value, kCommonScope));
  EXPECT_EQ(value, 99u);
  EXPECT_TRUE(store->GetDword(u"Binary", &value, kCommonScope));
  EXPECT_EQ(value, 1u);
  EXPECT_FALSE(store->GetDword(u"Four", nullptr, kCommonScope));
}

TEST_F(RegistryAccessTest, StringsEndAtTheFirstNulOrTheValuesEnd) {
  auto store = Store();
  SetPrinterBytes(u"Fax", u"ui_scope::Inner", REG_SZ, {'a', 0, 0, 0, 'b', 0});
  SetPrinterBytes(u"Fax", u"ui_scope::Open", REG_BINARY, {'a', 0, 'b', 0, 'c'});
  SetPrinterBytes(u"Fax", u"ui_scope::Empty", REG_SZ, {});
  struct Case {
    const char16_t* name;
    bool read;
    std::u16string text;
  };
  const Case cases[] = {{u"Inner", true, u"a"},
                        {u"Open", true, u"ab"},
                        {u"Empty", false, u"untouched"},
                        {u"Missing", false, u"untouched"}};
  for (const Case& c : cases) {
    std::u16string text = u"untouched";
    EXPECT_EQ(store->GetString(c.name, text, kUiScope), c.read);
    EXPECT_EQ(text, c.text);
  }
  EXPECT_FALSE(store->HasValue(u"Empty", kUiScope));
}

TEST_F(RegistryAccessTest, ReadBinaryReportsTheSizeEitherWay) {
  auto store = Store();
  SetPrinterBytes(u"Fax", u"ui_scope::Block", REG_BINARY, {1, 2, 3, 4, 5});
  std::uint8_t buffer[8] = {};
  std::uint32_t needed = 0;
  EXPECT_FALSE(store->ReadBinary(u"Block", buffer, 4, &needed, kUiScope));
  EXPECT_EQ(needed, 5u);
  EXPECT_TRUE(store->ReadBinary(u"Block", buffer, 8, &needed, kUiScope));
  EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{1, 2, 3, 4, 5}));
  Bytes bytes;
  EXPECT_TRUE(store->GetBinary(u"Block", bytes, kUiScope));
  EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 5}));
  EXPECT_FALSE(store->GetBinary(u"Missing", bytes, kUiScope));
}

// While the bidirectional upgrade's values are in place, the device settings and the model name
// are read from them; nothing else is remapped.
TEST_F(RegistryAccessTest, BidirectionalUpgradeMapping) {
  SetPrinterBytes(u"Fax", u"ui_scope::Device_Settings", REG_BINARY, {1});
  SetPrinterBytes(u"Fax", u"ui_scope::Upgrade_Bidi_Settings", REG_BINARY, {2});
  SetPrinterText(u"Fax", u"common_scope::PrinterModelName", u"Model");
  SetPrinterText(u"Fax", u"common_scope::Upgrade_Bidi_ModelName", u"Upgraded");
  auto store = Store();

  struct Case {
    const char* worked;  // "missing", or the value of Upgrade_Bidi_Worked
    Bytes settings;
    std::u16string model;
  };
  const Case cases[] = {{"missing", {1}, u"Model"},
                        {"0", {1}, u"Model"},
                        {"2", {1}, u"Model"},
                        {"1", {2}, u"Upgraded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worked);
    if (std::string(c.worked) != "missing") {
      SetPrinterDword(u"Fax", u"common_scope::Upgrade_Bidi_Worked", std::stoul(c.worked));
    }
    Bytes settings;
    EXPECT_TRUE(store->GetBinary(u"Device_Settings", settings, kUiScope));
    EXPECT_EQ(settings, c.settings);
    std::u16string model;
    EXPECT_TRUE(store->GetString(u"PrinterModelName", model, kCommonScope));
    EXPECT_EQ(model, c.model);
  }

  // With the mapping on: the other operations use the names as given.
  std::uint8_t byte = 0;
  std::uint32_t needed = 0;
  EXPECT_TRUE(store->ReadBinary(u"Device_Settings", &byte, 1, &needed, kUiScope));
  EXPECT_EQ(byte, 1);
  EXPECT_TRUE(store->DeleteValue(u"Device_Settings", kUiScope));
  EXPECT_FALSE(store->HasValue(u"Device_Settings", kUiScope));
  Bytes settings;
  EXPECT_TRUE(store->GetBinary(u"Device_Settings", settings, kUiScope));
  EXPECT_EQ(settings, Bytes{2});
  // The scope given is kept, and other names are never remapped.
  EXPECT_FALSE(store->GetBinary(u"Device_Settings", settings, kCommonScope));
  SetPrinterText(u"Fax", u"ui_scope::PrinterModelName", u"Ui Model");
  std::u16string model;
  EXPECT_FALSE(store->GetString(u"PrinterModelName", model, kUiScope));
  EXPECT_TRUE(store->GetString(u"printermodelname", model, kUiScope));
  EXPECT_EQ(model, u"Ui Model");
}

TEST_F(RegistryAccessTest, WithoutAPrinterEverythingFails) {
  RegistryAccess store(nullptr, nullptr, kPrinterDriverDataKey);
  std::uint32_t value = 0;
  std::u16string text;
  Bytes bytes;
  EXPECT_FALSE(store.SetDword(u"PDL", 1, kCommonScope));
  EXPECT_FALSE(store.SetString(u"PDL", u"x", kCommonScope));
  EXPECT_FALSE(store.GetDword(u"PDL", &value, kCommonScope));
  EXPECT_FALSE(store.GetString(u"PDL", text, kCommonScope));
  EXPECT_FALSE(store.GetBinary(u"PDL", bytes, kCommonScope));
  EXPECT_FALSE(store.HasValue(u"PDL", kCommonScope));
  EXPECT_FALSE(store.DeleteValue(u"PDL", kCommonScope));
}

TEST_F(RegistryAccessTest, WritersInSeveralProcessesLoseNoValue) {
  constexpr int kWriters = 5;
  constexpr int kValues = 12;
  const auto codes = testing::RunInChildren(kWriters, [](int writer) {
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(u"Fax"));
    if (!printer) return 1;
    ModuleLock lock;
    InitializeCriticalSection(&lock.critical_section);
    lock.initialised = true;
    RegistryAccess store(printer.get(), &lock, kPrinterDriverDataKey);
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
      if (!store.SetDword(std::u16string(name.begin(), name.end()), writer * 100 + i,
                          kCapsDbScope)) {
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
      EXPECT_TRUE(store->GetDword(std::u16string(name.begin(), name.end()), &value, kCapsDbScope))
          << name;
      EXPECT_EQ(value, static_cast<std::uint32_t>(writer * 100 + i));
    }
  }
}

}  // namespace
}  // namespace faxapi
