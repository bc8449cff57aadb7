/*
 * Reads, builds and checks the fax driver's 4840-byte device mode. GetCurrentDevmode asks the
 * spooler for the printer's own one and copies it out once its sizes and private checksum hold.
 * GetFactoryDevmode starts from zeros, lets FillFactoryDevmode write the header and the public
 * fields from a JSON document, then adds the private checksum. Both checksums depend on the size
 * fields, so those must be written first. Exceptions end inside the DeviceDB methods and become
 * null or false.
 */
#include "capabilities/device_db.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capabilities/metadata_archive.h"
#include "core/errors.h"
#include "core/wide_text.h"
#include "core/winspool_wrapper.h"
#include "storage/serial_buffer.h"

namespace faxapi {

namespace {

// Offset 64, so the checksum leaves out dmDeviceName in bytes 0..63: giving the device another
// name keeps it valid.
constexpr std::size_t kPublicCheckedStart = offsetof(FaxDevmode, public_part.dmSpecVersion);
constexpr std::size_t kPrivateCheckedStart = offsetof(FaxDevmode, private_settings);
constexpr std::size_t kDmSize = offsetof(DEVMODEW, dmSize);
constexpr std::size_t kDmDriverExtra = offsetof(DEVMODEW, dmDriverExtra);
// The device mode's fields up to dmDriverExtra.
constexpr std::size_t kDevmodeHeader = offsetof(DEVMODEW, dmFields);

// Copies the bytes instead of casting the pointer, since a device mode in a byte buffer need not
// be aligned for T.
template <typename T>
T ReadAt(const BYTE* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// T sets how many bytes are written; callers name it for constants such as DM_SPECVERSION, which
// as an int would spill over into the next field.
template <typename T>
void WriteAt(BYTE* bytes, std::size_t offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}

// A JSON integer as its bits; any other value as 0.
std::uint64_t IntegerMember(const Json::Value& document, const char* name) {
  const Json::Value* member = document.find(name, name + std::strlen(name));
  if (!member) return 0;
  if (member->type() == Json::intValue) {
    // A negative number keeps its two's-complement bits: -1 becomes 0xFFFF after the cut in
    // Write16 and 0xFFFFFFFF in Write32.
    return static_cast<std::uint64_t>(member->asLargestInt());
  }
  if (member->type() == Json::uintValue) return member->asLargestUInt();
  return 0;
}

// A JSON string's first 31 units, zero-terminated in 32; any other value as an empty text.
void WriteTextMember(const Json::Value& document, const char* name, BYTE* devmode,
                     std::size_t offset) {
  WString text;
  const Json::Value* member = document.find(name, name + std::strlen(name));
  if (member && member->isString()) text = Utf8ToWide(member->asString());
  // Zeroed first, so copying at most 31 units leaves a terminator and the 64 bytes written hold no
  // leftovers.
  WCHAR units[32] = {};
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 31), units);
  std::memcpy(devmode + offset, units, sizeof units);
}

void Write16(const Json::Value& document, const char* name, BYTE* devmode, std::size_t offset) {
  WriteAt(devmode, offset, static_cast<std::uint16_t>(IntegerMember(document, name)));
}

void Write32(const Json::Value& document, const char* name, BYTE* devmode, std::size_t offset) {
  WriteAt(devmode, offset, static_cast<std::uint32_t>(IntegerMember(document, name)));
}

}  // namespace

bool HasDevmodeSizes(const BYTE* devmode) {
  return devmode && ReadAt<WORD>(devmode, kDmSize) == kDevmodePublicSize &&
         ReadAt<WORD>(devmode, kDmDriverExtra) == kDevmodePrivateSize;
}

DWORD ComputePublicDevmodeChecksum(const BYTE* devmode) {
  if (!devmode || ReadAt<WORD>(devmode, kDmSize) != kDevmodePublicSize) return 0;
  return SerialChecksum(devmode + kPublicCheckedStart, kDevmodePublicSize - kPublicCheckedStart);
}

DWORD ComputePrivateDevmodeChecksum(const BYTE* devmode) {
  if (!HasDevmodeSizes(devmode)) return 0;
  return SerialChecksum(devmode + kPrivateCheckedStart, kDevmodeSize - kPrivateCheckedStart);
}

bool VerifyPublicDevmodeChecksum(const BYTE* devmode) {
  if (!devmode) return false;
  const DWORD stored = ReadAt<DWORD>(devmode, offsetof(FaxDevmode, public_checksum));
  // Wrong sizes make the computed value 0; the test for a non-zero stored value keeps that from
  // counting as a match.
  return stored != 0 && stored == ComputePublicDevmodeChecksum(devmode);
}

bool VerifyPrivateDevmodeChecksum(const BYTE* devmode) {
  if (!devmode) return false;
  const DWORD stored = ReadAt<DWORD>(devmode, offsetof(FaxDevmode, private_checksum));
  return stored != 0 && stored == ComputePrivateDevmodeChecksum(devmode);
}

// The buffer must hold kDevmodeSize bytes, zeroed by the caller: the private settings, the
// unchecked field and the private checksum are not touched here.
void FillFactoryDevmode(const Json::Value& document, BYTE* devmode) {
  WriteAt<WORD>(devmode, offsetof(DEVMODEW, dmSpecVersion), DM_SPECVERSION);
  WriteAt<WORD>(devmode, kDmSize, kDevmodePublicSize);
  WriteAt<WORD>(devmode, kDmDriverExtra, kDevmodePrivateSize);
  WriteAt<DWORD>(devmode, offsetof(FaxDevmode, signature), kDevmodeSignature);

  const Json::Value empty(Json::objectValue);
  // Any document but an object is read as one without members, so its fields become 0 while the
  // header and the public checksum are still written.
  const Json::Value& fields = document.isObject() ? document : empty;
  WriteTextMember(fields, "dmDeviceName", devmode, offsetof(DEVMODEW, dmDeviceName));
  Write16(fields, "dmDriverVersion", devmode, offsetof(DEVMODEW, dmDriverVersion));
  Write32(fields, "dmFields", devmode, offsetof(DEVMODEW, dmFields));
  static constexpr const char* kShortFields[] = {
      "dmOrientation", "dmPaperSize",     "dmPaperLength",  "dmPaperWidth", "dmScale",
      "dmCopies",      "dmDefaultSource", "dmPrintQuality", "dmColor",      "dmDuplex",
      "dmYResolution", "dmTTOption",      "dmCollate"};
  // The thirteen names follow the layout of DEVMODEW from offset 76 in steps of 2: dmPaperSize
  // goes to 78 and dmCollate to 76 + 12 * 2 = 100. Reordering the list would move values into
  // other fields.
  std::size_t offset = offsetof(DEVMODEW, dmOrientation);
  for (const char* name : kShortFields) {
    Write16(fields, name, devmode, offset);
    offset += 2;
  }
  WriteTextMember(fields, "dmFormName", devmode, offsetof(DEVMODEW, dmFormName));
  Write16(fields, "dmLogPixels", devmode, offsetof(DEVMODEW, dmLogPixels));
  Write32(fields, "dmBitsPerPel", devmode, offsetof(DEVMODEW, dmBitsPerPel));
  Write32(fields, "dmPelsWidth", devmode, offsetof(DEVMODEW, dmPelsWidth));
  Write32(fields, "dmPelsHeight", devmode, offsetof(DEVMODEW, dmPelsHeight));
  // dmNup shares the field and is written last.
  Write32(fields, "dmDisplayFlags", devmode, offsetof(DEVMODEW, dmDisplayFlags));
  Write32(fields, "dmNup", devmode, offsetof(DEVMODEW, dmNup));
  static constexpr const char* kLongFields[] = {
      "dmDisplayFrequency", "dmICMMethod", "dmICMIntent",    "dmMediaType",    "dmDitherType",
      "dmReserved1",        "dmReserved2", "dmPanningWidth", "dmPanningHeight"};
  // Nine 4-byte fields from offset 184; the last, dmPanningHeight, lands at 184 + 8 * 4 = 216 and
  // ends the public part at 220.
  offset = offsetof(DEVMODEW, dmDisplayFrequency);
  for (const char* name : kLongFields) {
    Write32(fields, name, devmode, offset);
    offset += 4;
  }
  WriteAt<DWORD>(devmode, offsetof(FaxDevmode, public_checksum),
                 ComputePublicDevmodeChecksum(devmode));
}

DeviceDB* DeviceDB::Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer) {
  try {
    auto* device_db = new (std::nothrow) DeviceDB(configuration_module, lock, printer);
    if (!device_db) ThrowBadAllocation("Bad Allocation : DeviceDB.");
    return device_db;
  } catch (...) {
    return nullptr;
  }
}

bool DeviceDB::GetCurrentDevmode(BYTE* buffer) {
  if (!buffer) return false;
  try {
    std::unique_ptr<WinSpoolWrapper> spooler(WinSpoolWrapper::Create(printer_, lock_));
    if (!spooler) ThrowBadAllocation("Bad Allocation : WinSpoolWrapper.");
    std::vector<BYTE> information;
    if (!spooler->GetPrinter(2, information) || information.size() < sizeof(PRINTER_INFO_2W)) {
      return false;
    }
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(information.data());
    const auto* devmode = reinterpret_cast<const BYTE*>(info->pDevMode);
    // The device mode must lie inside the block the spooler filled, whatever its sizes claim.
    const auto begin = reinterpret_cast<std::uintptr_t>(information.data());
    const auto end = begin + information.size();
    const auto at = reinterpret_cast<std::uintptr_t>(devmode);
    // Testing at > end first keeps end - at from wrapping around. The 72 header bytes must fit
    // before dmSize and dmDriverExtra can be read.
    if (!devmode || at < begin || at > end || end - at < kDevmodeHeader) return false;
    const WORD public_size = ReadAt<WORD>(devmode, kDmSize);
    const WORD private_size = ReadAt<WORD>(devmode, kDmDriverExtra);
    // The sum must be 4840; another split, such as 200 + 4640, passes this test but fails the
    // next, because ComputePrivateDevmodeChecksum then gives 0.
    if (public_size == 0 || private_size == 0 ||
        static_cast<DWORD>(public_size) + private_size != kDevmodeSize || end - at < kDevmodeSize) {
      return false;
    }
    if (!VerifyPrivateDevmodeChecksum(devmode)) return false;
    // The first write to the caller's buffer, after the last check, so a false result leaves it
    // unchanged.
    std::memcpy(buffer, devmode, kDevmodeSize);
    return true;
  } catch (...) {
    return false;
  }
}

bool DeviceDB::GetFactoryDevmode(BYTE* buffer) {
  if (!buffer) return false;
  // FillFactoryDevmode relies on these zeros, and the private settings stay zero in the result.
  std::memset(buffer, 0, kDevmodeSize);
  try {
    const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
    if (!archive) return false;
    const Json::Value* document =
        archive->GetDocument(WT("metadata/config/"), WT("factory_default_public_devmode.json"));
    if (!document) return false;
    FillFactoryDevmode(*document, buffer);
    WriteAt<DWORD>(buffer, offsetof(FaxDevmode, private_checksum),
                   ComputePrivateDevmodeChecksum(buffer));
    // A public checksum of 0 would read as none, so it counts as failure.
    return ReadAt<DWORD>(buffer, offsetof(FaxDevmode, public_checksum)) != 0;
  } catch (...) {
    std::memset(buffer, 0, kDevmodeSize);
    return false;
  }
}

}  // namespace faxapi
