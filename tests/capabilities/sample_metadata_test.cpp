// The metadata databases over the sample driver's own archive, as installed.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "capabilities/device_db.h"
#include "capabilities/media_type_db.h"
#include "capabilities/paper_db.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

TEST(SampleMetadata, TheInstalledArchiveFeedsEveryDatabase) {
  testing::ScopedMachine machine;
  testing::InstallSampleDriver();
  const HMODULE module = LoadLibraryW(testing::kSampleConfigModule);
  ASSERT_TRUE(module);
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("TOLVA FAX")));
  ASSERT_TRUE(printer);
  ModuleLock lock;

  const std::unique_ptr<DeviceDB> devices(DeviceDB::Create(module, &lock, printer.get()));
  std::vector<BYTE> devmode(kDevmodeSize);
  ASSERT_TRUE(devices->GetFactoryDevmode(devmode.data()));
  const auto* factory = reinterpret_cast<const FaxDevmode*>(devmode.data());
  EXPECT_EQ(WString(factory->public_part.dmDeviceName), WT("TOLVA FAX"));
  EXPECT_EQ(WString(factory->public_part.dmFormName), WT("A4"));
  EXPECT_EQ(factory->public_part.dmPaperSize, 9);
  EXPECT_TRUE(VerifyPrivateDevmodeChecksum(devmode.data()));

  const std::unique_ptr<MediaTypeDB> media(
      MediaTypeDB::Create(module, &lock, printer.get(), false));
  ASSERT_TRUE(media->GetJobCmd(WT("plain")));
  EXPECT_EQ(WString(media->GetJobCmd(WT("plain"))), WT("MEDIATYPE=PLAIN"));

  const std::unique_ptr<PaperDB> paper(PaperDB::Create(module, &lock, printer.get(), nullptr));
  PaperExtent size{};
  ASSERT_TRUE(paper->GetPaperSize(&size, nullptr, WT("a4"), kPaperUnitMillimetre, 0, 0));
  EXPECT_EQ(size.width, 210);
  EXPECT_EQ(size.height, 297);
  ASSERT_TRUE(paper->GetPaperSize(&size, nullptr, WT("letter"), kPaperUnitPixel, 200, 100));
  EXPECT_EQ(size.width, 1700);
  EXPECT_EQ(size.height, 1100);
  EXPECT_EQ(WString(paper->GetJobCmd(WT("custompapersize1"))), WT("PAPER=CUSTOM"));
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
