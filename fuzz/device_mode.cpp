// The device-mode reader: the printer's current device mode is taken exactly when it has the
// driver's sizes and its private checksum holds, and then as it stands; a refused one leaves the
// buffer untouched. The factory device mode filled from any document has the driver's sizes,
// its signature and a public checksum that holds, and the document's 16-bit fields cut to their
// width.
#include <cstring>
#include <filesystem>
#include <memory>

#include "capabilities/device_db.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"
#include "sample_metadata.h"
#include "spooler_store.h"
#include "support/printers.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kPrinter[] = WT("FuzzDevmode");
constexpr std::uint8_t kUntouched = 0xA5;

// The spooler's file of the printer, found once by its name.
const std::filesystem::path& PrinterFile() {
  static const std::filesystem::path file = [] {
    Sample();
    winapi_internal::spooler::Printer printer;
    printer.name = kPrinter;
    printer.driver = faxapi::testing::kFaxDriverName;
    printer.port = WT("FILE:");
    faxapi::testing::InstallPrinter(printer);
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(Machine().folder() / "spooler")) {
      if (entry.path().filename() == "FUZZDEVMODE.json") return entry.path();
    }
    FUZZ_ASSERT(false);
    return std::filesystem::path();
  }();
  return file;
}

void CheckCurrent(const Bytes& device_mode) {
  std::filesystem::remove(PrinterFile());
  winapi_internal::spooler::Printer printer;
  printer.name = kPrinter;
  printer.driver = faxapi::testing::kFaxDriverName;
  printer.port = WT("FILE:");
  printer.device_mode = device_mode;
  faxapi::testing::InstallPrinter(printer);
  const std::unique_ptr<PrinterHandle> handle(PrinterHandle::Create(kPrinter));
  FUZZ_ASSERT(handle);
  const std::unique_ptr<DeviceDB> db(DeviceDB::Create(Sample().module, &Sample().lock, handle.get()));
  FUZZ_ASSERT(db && db->GetDevmodeSize() == kDevmodeSize);

  Bytes buffer(kDevmodeSize, kUntouched);
  const bool taken = db->GetCurrentDevmode(buffer.data());
  const bool acceptable = device_mode.size() >= kDevmodeSize &&
                          HasDevmodeSizes(device_mode.data()) &&
                          VerifyPrivateDevmodeChecksum(device_mode.data());
  FUZZ_ASSERT(taken == acceptable);
  if (taken) {
    FUZZ_ASSERT(std::equal(buffer.begin(), buffer.end(), device_mode.begin()));
  } else {
    FUZZ_ASSERT(buffer == Bytes(kDevmodeSize, kUntouched));
  }
}

void CheckFactory(const Bytes& text) {
  Json::Value document;
  if (!ParseJson(text, document)) return;
  Bytes buffer(kDevmodeSize, 0);
  FillFactoryDevmode(document, buffer.data());
  FaxDevmode devmode;
  std::memcpy(&devmode, buffer.data(), sizeof devmode);
  FUZZ_ASSERT(HasDevmodeSizes(buffer.data()));
  FUZZ_ASSERT(devmode.public_part.dmSpecVersion == 0x0401);
  FUZZ_ASSERT(devmode.signature == kDevmodeSignature);
  FUZZ_ASSERT(devmode.public_checksum == ComputePublicDevmodeChecksum(buffer.data()));
  FUZZ_ASSERT(devmode.public_checksum == 0 || VerifyPublicDevmodeChecksum(buffer.data()));
  FUZZ_ASSERT(devmode.private_checksum == 0 && devmode.unchecked == 0);
  FUZZ_ASSERT(std::all_of(std::begin(devmode.private_settings), std::end(devmode.private_settings),
                          [](BYTE byte) { return byte == 0; }));
  FUZZ_ASSERT(devmode.public_part.dmDeviceName[31] == 0 && devmode.public_part.dmFormName[31] == 0);
  // The 16-bit fields from dmOrientation to dmCollate, one after another.
  const char* const fields[] = {"dmOrientation", "dmPaperSize",   "dmPaperLength", "dmPaperWidth",
                                "dmScale",       "dmCopies",      "dmDefaultSource",
                                "dmPrintQuality", "dmColor",      "dmDuplex",      "dmYResolution",
                                "dmTTOption",    "dmCollate"};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (!document.isObject()) break;
    const Json::Value& value = document[fields[i]];
    std::uint16_t expected = 0;
    if (value.type() == Json::intValue) expected = static_cast<std::uint16_t>(value.asInt64());
    if (value.type() == Json::uintValue) expected = static_cast<std::uint16_t>(value.asUInt64());
    std::uint16_t stored;
    std::memcpy(&stored, buffer.data() + 76 + 2 * i, 2);
    if (value.type() == Json::intValue || value.type() == Json::uintValue || value.isNull()) {
      FUZZ_ASSERT(stored == expected);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool factory = input.Byte() & 1;
  const Bytes rest = input.Rest();
  if (factory) {
    CheckFactory(rest);
  } else {
    CheckCurrent(rest);
  }
  return 0;
}
