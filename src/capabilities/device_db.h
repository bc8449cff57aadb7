// The fax driver's device mode: the public DEVMODEW part, a signature, two checksums and the
// private settings; the printer's current one from the spooler and the factory one from the
// metadata archive.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>

#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

inline constexpr WORD kDevmodePublicSize = 220;
inline constexpr WORD kDevmodePrivateSize = 4620;
inline constexpr DWORD kDevmodeSize = kDevmodePublicSize + kDevmodePrivateSize;
// "10DR" as stored.
inline constexpr DWORD kDevmodeSignature = 0x52443031;

// The driver's whole device mode, little-endian.
struct FaxDevmode {
  DEVMODEW public_part;
  DWORD signature;
  DWORD public_checksum;   // over dmSpecVersion .. the end of the public part; 0: none
  DWORD private_checksum;  // over private_settings; 0: none
  DWORD unchecked;
  BYTE private_settings[4604];
};
static_assert(sizeof(FaxDevmode) == kDevmodeSize);
static_assert(offsetof(FaxDevmode, public_part.dmSpecVersion) == 64);
static_assert(offsetof(FaxDevmode, public_part.dmFields) == 72);
static_assert(offsetof(FaxDevmode, public_part.dmOrientation) == 76);
static_assert(offsetof(FaxDevmode, public_part.dmCollate) == 100);
static_assert(offsetof(FaxDevmode, public_part.dmFormName) == 102);
static_assert(offsetof(FaxDevmode, public_part.dmLogPixels) == 166);
static_assert(offsetof(FaxDevmode, public_part.dmBitsPerPel) == 168);
static_assert(offsetof(FaxDevmode, public_part.dmNup) == 180);
static_assert(offsetof(FaxDevmode, public_part.dmPanningHeight) == 216);
static_assert(offsetof(FaxDevmode, signature) == 220);
static_assert(offsetof(FaxDevmode, public_checksum) == 224);
static_assert(offsetof(FaxDevmode, private_checksum) == 228);
static_assert(offsetof(FaxDevmode, unchecked) == 232);
static_assert(offsetof(FaxDevmode, private_settings) == 236);

// Checks of a device-mode buffer of kDevmodeSize bytes; a null buffer gives false or 0.
// dmSize is 220 and dmDriverExtra 4620.
bool HasDevmodeSizes(const BYTE* devmode);
// The checksum of offsets 64..219; 0 unless dmSize is 220.
DWORD ComputePublicDevmodeChecksum(const BYTE* devmode);
// The checksum of offsets 236..4839; 0 unless HasDevmodeSizes.
DWORD ComputePrivateDevmodeChecksum(const BYTE* devmode);
// The stored checksum is not 0 and equals the computed one.
bool VerifyPublicDevmodeChecksum(const BYTE* devmode);
bool VerifyPrivateDevmodeChecksum(const BYTE* devmode);

// Sets the sizes, the version and the signature of a zeroed device mode, takes its public
// fields from the factory document (members named as the DEVMODEW fields; texts only from JSON
// strings, numbers only from JSON integers, cut to the field's width) and stores the public
// checksum.
void FillFactoryDevmode(const Json::Value& document, BYTE* devmode);

// The slot order is kept for the plug-ins that reach it through the metadata accessor.
class DeviceDBIF : public ModuleInterface {
 public:
  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }
  // The size of the buffer of the two operations below.
  virtual DWORD GetDevmodeSize() = 0;
  // The printer's device mode when it has the driver's sizes and its private checksum holds;
  // false leaves the buffer as it was.
  virtual bool GetCurrentDevmode(BYTE* buffer) = 0;
  // The factory device mode, read from the archive on every call; false leaves the buffer zeroed
  // (unless it is null).
  virtual bool GetFactoryDevmode(BYTE* buffer) = 0;
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~DeviceDBIF() = default;
};

// Holds no data; every call reads the spooler or the archive anew. Nothing throws.
class DeviceDB : public DeviceDBIF {
 public:
  // Null when memory is short. The arguments are borrowed.
  static DeviceDB* Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer);

  DeviceDB(const DeviceDB&) = delete;
  DeviceDB& operator=(const DeviceDB&) = delete;

  DWORD GetDevmodeSize() override { return kDevmodeSize; }
  bool GetCurrentDevmode(BYTE* buffer) override;
  bool GetFactoryDevmode(BYTE* buffer) override;

 private:
  DeviceDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer)
      : configuration_module_(configuration_module), lock_(lock), printer_(printer) {}

  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
};

}  // namespace faxapi
