/*
 * Checks the two sources of a driver name: DriverInfo.json in the current folder when no printer
 * is given, and the printer when there is one. The fixture changes the current folder, which
 * belongs to the whole process, so TearDown has to restore it. The last test uses the same folder
 * for file access by relative paths.
 */
#include "storage/driver_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
namespace fs = std::filesystem;
using testing::AddFaxPrinter;
using testing::kFaxDriverName;
using testing::ScopedMachine;

// Each test runs in a current folder of its own machine, where ".\DriverInfo.json" is looked for.
class DriverInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = machine_.drive_c() / "Client";
    fs::create_directories(folder_);
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  // Leaves the folder while machine_ still exists: gtest destroys the fixture's members after
  // TearDown, and the current folder lies on that machine's drive.
  void TearDown() override { fs::current_path(previous_); }

  void WriteDriverInfo(const std::string& text) {
    std::ofstream(folder_ / "DriverInfo.json", std::ios::binary) << text;
  }

  ScopedMachine machine_;
  fs::path folder_;
  fs::path previous_;
  ModuleLock lock_;
};

TEST_F(DriverInfoTest, WithoutAPrinterTheFileNamesTheDriver) {
  const struct {
    const char* text;
    bool made;
    WString name;
  } cases[] = {
      {R"({"drivername": "TOLVA FAX Sample", "version": 3})", true, WT("TOLVA FAX Sample")},
      {R"({"drivername": 7})", true, WT("")},
      {R"({"other": "x"})", true, WT("")},
      {R"({"drivername": )", false, WT("")},
  };
  // A document that parses is enough for an object. A name that is missing or is no text, such as
  // 7, reads as empty; the cut-off JSON makes Create fail.
  for (const auto& c : cases) {
    WriteDriverInfo(c.text);
    std::unique_ptr<DriverInfo> info(DriverInfo::Create(&lock_, nullptr, nullptr));
    ASSERT_EQ(info != nullptr, c.made) << c.text;
    if (info) {
      EXPECT_EQ(info->GetDriverName(), c.name) << c.text;
    }
  }
  fs::remove(folder_ / "DriverInfo.json");
  EXPECT_EQ(DriverInfo::Create(&lock_, nullptr, nullptr), nullptr);
}

TEST_F(DriverInfoTest, WithAPrinterTheSpoolerNamesTheDriver) {
  AddFaxPrinter(WT("Fax"));
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("Fax")));
  ASSERT_NE(printer, nullptr);
  // This text is no JSON and would make Create fail if it were read, so success shows that the
  // printer was asked instead.
  WriteDriverInfo("not read");
  std::unique_ptr<DriverInfo> info(DriverInfo::Create(&lock_, nullptr, printer.get()));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetDriverName(), kFaxDriverName);
}

TEST_F(DriverInfoTest, LocalFolderAccessPassesPathsThrough) {
  LocalFolderAccess access;
  std::vector<std::uint8_t> bytes{'a', 'b'};
  // The folder sub does not exist yet, so WriteFile has to create it.
  ASSERT_TRUE(access.WriteFile(WT("sub\\data.bin"), bytes));
  EXPECT_TRUE(fs::exists(folder_ / "sub" / "data.bin"));
  std::vector<std::uint8_t> read;
  ASSERT_TRUE(access.ReadFile(WT(".\\sub\\DATA.BIN"), read));
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(access.ListFiles(WT("sub\\")).size(), 1u);
  // A zero FILETIME falls in 1601, so that year would mean that no time was read.
  EXPECT_NE(access.GetFileTime(WT("sub\\data.bin")).year, 1601);
}

}  // namespace
}  // namespace faxapi
