#include "core/winspool_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
using testing::AddFaxPrinter;
using testing::ScopedMachine;

// Texts of an information block end at their NUL or at the block's end, never beyond it.
TEST(TextInBlock, EndsAtTheNulOrAtTheBlocksEnd) {
  // Before the block "x"; in it "ab", NUL, then "cd" up to its end without a NUL, and one odd
  // byte.
  const BYTE bytes[] = {'x', 0, 'a', 0, 'b', 0, 0, 0, 'c', 0, 'd', 0, 'e'};
  const BYTE* block = bytes + 2;
  const auto* units = reinterpret_cast<const WCHAR*>(block);
  const auto* before = reinterpret_cast<const WCHAR*>(bytes);
  struct Case {
    std::size_t size;
    const WCHAR* field;
    std::optional<WString> text;
  };
  const Case cases[] = {
      {11, units, WT("ab")},        {11, units + 3, WT("cd")},  {10, units + 3, WT("cd")},
      {9, units + 3, WT("c")},      {11, units + 2, WT("")},    {11, nullptr, std::nullopt},
      {6, units + 3, std::nullopt}, {11, before, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextInBlock(block, c.size, c.field), c.text) << c.size;
  }
  EXPECT_EQ(TextInBlock(nullptr, 0, units), std::nullopt);
}

class WinSpoolWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    ASSERT_NE(printer_, nullptr);
    InitializeCriticalSection(&lock_.critical_section);
    lock_.initialised = true;
    wrapper_.reset(WinSpoolWrapper::Create(printer_.get(), &lock_));
    ASSERT_NE(wrapper_, nullptr);
  }
  void TearDown() override { DeleteCriticalSection(&lock_.critical_section); }

  // Whether another thread can take the module lock now (it cannot while this one holds it).
  bool LockIsFree() {
    auto entered = std::async(std::launch::async, [this] {
      ModuleLock::Enter(&lock_);
      ModuleLock::Leave(&lock_);
      return true;
    });
    return entered.get();
  }

  ScopedMachine machine_;
  std::unique_ptr<PrinterHandle> printer_;
  ModuleLock lock_;
  std::unique_ptr<WinSpoolWrapper> wrapper_;
};

TEST_F(WinSpoolWrapperTest, ReadsInformationAtTheReportedSize) {
  std::vector<BYTE> bytes;
  ASSERT_TRUE(wrapper_->GetPrinter(2, bytes));
  PRINTER_INFO_2W info;
  std::memcpy(&info, bytes.data(), sizeof info);
  EXPECT_EQ(WString(info.pPrinterName), WT("Fax"));
  DWORD needed = 0;
  GetPrinterW(printer_->GetHandle(), 2, nullptr, 0, &needed);
  EXPECT_EQ(bytes.size(), needed);
  ASSERT_TRUE(wrapper_->GetPrinter(5, bytes));
  EXPECT_EQ(bytes.size(), sizeof(PRINTER_INFO_5W) + 20u);  // "Fax" and "FILE:"
  EXPECT_FALSE(wrapper_->GetPrinter(3, bytes));
  ASSERT_TRUE(wrapper_->GetPrinterDriver(bytes));
  DRIVER_INFO_2W driver;
  std::memcpy(&driver, bytes.data(), sizeof driver);
  EXPECT_EQ(WString(driver.pName), testing::kFaxDriverName);
}

TEST_F(WinSpoolWrapperTest, ReadsPrinterDataWithAndWithoutKey) {
  testing::SetPrinterText(WT("Fax"), WT("printerName"), WT("P"), WT("dsspooler"));
  DWORD type = 0;
  std::vector<BYTE> bytes;
  ASSERT_TRUE(wrapper_->GetPrinterData(WT("common_scope::PDL"), &type, bytes));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(bytes, winapi_internal::spooler::TextBytes(WT("TELDOC")));
  EXPECT_FALSE(wrapper_->GetPrinterData(WT("common_scope::PDL"), nullptr, bytes));
  EXPECT_FALSE(wrapper_->GetPrinterData(WT("printerName"), &type, bytes));
  ASSERT_TRUE(wrapper_->GetPrinterDataEx(WT("dsspooler"), WT("printerName"), &type, bytes));
  EXPECT_EQ(bytes, winapi_internal::spooler::TextBytes(WT("P")));

  BYTE small[4] = {};
  DWORD needed = 0;
  EXPECT_FALSE(wrapper_->GetPrinterDataRaw(WT("common_scope::PDL"), &type, small, 4, &needed));
  EXPECT_EQ(needed, 14u);
  EXPECT_TRUE(
      wrapper_->GetPrinterDataExRaw(WT("dsspooler"), WT("printerName"), &type, small, 4, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(small[0], 'P');
}

TEST_F(WinSpoolWrapperTest, WritesInsideTheModuleLockAndLeavesIt) {
  const BYTE data[] = {1, 2, 3};
  EXPECT_TRUE(wrapper_->SetPrinterData(WT("ui_scope::Device_Settings"), REG_BINARY, data, 3));
  EXPECT_TRUE(wrapper_->SetPrinterDataEx(WT("dsspooler"), WT("x"), REG_BINARY, data, 3));
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(testing::PrinterValue(WT("Fax"), WT("ui_scope::Device_Settings"))->bytes,
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(testing::PrinterValue(WT("Fax"), WT("x"), WT("dsspooler"))->bytes,
            (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(WinSpoolWrapperTest, RefusedWritesDoNotTakeTheLock) {
  // Another thread holds the lock: a write that entered it would never return.
  std::promise<void> held;
  std::promise<void> release;
  std::thread holder([&] {
    ModuleLock::Enter(&lock_);
    held.set_value();
    release.get_future().wait();
    ModuleLock::Leave(&lock_);
  });
  held.get_future().wait();
  const BYTE data[] = {1};
  EXPECT_FALSE(wrapper_->SetPrinterData(WT("v"), REG_BINARY, data, 0));
  EXPECT_FALSE(wrapper_->SetPrinterData(WT("v"), REG_BINARY, nullptr, 1));
  EXPECT_FALSE(wrapper_->SetPrinterDataEx(WT("k"), WT("v"), REG_BINARY, data, 0));
  release.set_value();
  holder.join();
  EXPECT_FALSE(testing::PrinterValue(WT("Fax"), WT("v")));
}

TEST_F(WinSpoolWrapperTest, WithoutAPrinterEverythingFails) {
  std::unique_ptr<WinSpoolWrapper> empty(WinSpoolWrapper::Create(nullptr, nullptr));
  ASSERT_NE(empty, nullptr);
  std::vector<BYTE> bytes;
  DWORD type = 0;
  DWORD needed = 0;
  const BYTE data[] = {1};
  EXPECT_FALSE(empty->GetPrinter(2, bytes));
  EXPECT_FALSE(empty->GetPrinterDriver(bytes));
  EXPECT_FALSE(empty->GetPrinterData(WT("common_scope::PDL"), &type, bytes));
  EXPECT_FALSE(empty->GetPrinterDataExRaw(WT("k"), WT("v"), &type, nullptr, 0, &needed));
  EXPECT_FALSE(empty->SetPrinterData(WT("v"), REG_BINARY, data, 1));
  EXPECT_FALSE(empty->SetPrinterDataEx(WT("k"), WT("v"), REG_BINARY, data, 1));
}

}  // namespace
}  // namespace faxapi
