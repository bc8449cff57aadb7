/*
 * Reads a printer's stored settings items and works out from them which line types it offers. The
 * two printer queries build a temporary accessor, pass each key to ReadDeviceSetting and drop the
 * accessor on return. EnabledLineTypeBits touches no printer: it works on a map of items that the
 * caller has filled, for which kLineTypeItems gives the keys.
 */
#include "api/printer_settings.h"

#include <memory>

#include "api/driver_settings.h"
#include "api/session_errors.h"
#include "core/driver_module.h"
#include "core/make_shared_or_throw.h"

namespace faxapi {
namespace {

// A settings accessor that lives for one query; the printer stays the caller's.
struct TemporarySettings {
  TemporarySettings(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer)
      : driver_module(MakeSharedOrThrow(DriverModule::Create(module, module_lock, printer))),
        settings(MakeSharedOrThrow(DriverSettings::Create(driver_module, module_lock, printer))) {}

  // Must stay declared before settings: members are initialized in this order, and settings is
  // made from driver_module.
  std::shared_ptr<DriverModule> driver_module;
  std::shared_ptr<DriverSettings> settings;
};

bool IsOn(const std::map<WString, WString>& items, const WCHAR* key) {
  const auto found = items.find(key);
  // The match is exact: a missing item, an empty one or "ON" counts as off.
  return found != items.end() && found->second == WT("on");
}

}  // namespace

// These are the keys that EnabledLineTypeBits looks up; one added there belongs here too, with the
// array size changed in both files.
const WCHAR* const kLineTypeItems[10] = {
    WT("enablelinetype_g3_1ex"),   WT("enablelinetype_g3_2"),   WT("enablelinetype_g3_2ex"),
    WT("enablelinetype_g3_3"),     WT("enablelinetype_g3_3ex"), WT("enablelinetype_g4"),
    WT("enablelinetype_cloudfax"), WT("enableemail"),           WT("enableipfax"),
    WT("validprotocol"),
};

bool ReadDeviceSetting(DriverSettings* settings, const WString& key, WString& value) {
  if (key.empty() || !settings) return false;
  // Runs before every single read, so a query for several keys imports the settings once per key.
  // Its result is not tested; only GetValue decides the answer.
  settings->LoadDeviceSettings();
  return settings->GetValue(key, value);
}

bool ReadPrinterSetting(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                        const WString& key, WString& value) {
  if (!module || !module_lock || !printer || key.empty()) return false;
  return RunSessionFactory([&] {
    const TemporarySettings temporary(module, module_lock, printer);
    return ReadDeviceSetting(temporary.settings.get(), key, value);
  });
}

bool ReadPrinterSettings(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                         std::map<WString, WString>& values) {
  if (!module || !module_lock || !printer || values.empty()) return false;
  return RunSessionFactory([&] {
    const TemporarySettings temporary(module, module_lock, printer);
    bool any = false;
    for (auto& [key, value] : values) {
      // A key that fails does not stop the loop, so true does not mean that every value was read.
      if (ReadDeviceSetting(temporary.settings.get(), key, value)) any = true;
    }
    return any;
  });
}

std::int32_t EnabledLineTypeBits(const std::map<WString, WString>& items) {
  constexpr std::int32_t kG4 = 0x0002, kG3Line2 = 0x0004, kG3Line3 = 0x0008, kG3In = 0x0010,
                         kG3Out = 0x0020, kIsdnG3 = 0x0040, kMail = 0x0100, kH323 = 0x0200,
                         kSip = 0x0400, kSmtpDirect = 0x4000, kCloudFax = 0x8000;
  // Each extension line counts as incoming when its item is "on", else as outgoing.
  const auto extension = [&](const WCHAR* key) { return IsOn(items, key) ? kG3In : kG3Out; };
  std::int32_t bits = 0;
  // The extension items count only while their line is on. With g3_2 and g3_1ex "on" and g3_2ex
  // off, the bits are 0x04 | 0x10 | 0x20 = 0x34.
  if (IsOn(items, WT("enablelinetype_g3_2"))) {
    bits |=
        kG3Line2 | extension(WT("enablelinetype_g3_1ex")) | extension(WT("enablelinetype_g3_2ex"));
  }
  if (IsOn(items, WT("enablelinetype_g3_3"))) {
    bits |=
        kG3Line3 | extension(WT("enablelinetype_g3_1ex")) | extension(WT("enablelinetype_g3_3ex"));
  }
  if (IsOn(items, WT("enablelinetype_g4"))) bits |= kG4 | kIsdnG3;
  if (IsOn(items, WT("enableemail"))) bits |= kMail | kSmtpDirect;
  if (IsOn(items, WT("enableipfax"))) {
    const auto protocol = items.find(WT("validprotocol"));
    // A missing or unknown protocol adds no bit, even with "enableipfax" on.
    const WString value = protocol == items.end() ? WT("") : protocol->second;
    if (value == WT("h323"))
      bits |= kH323;
    else if (value == WT("sip"))
      bits |= kSip;
    else if (value == WT("h323andsip"))
      bits |= kH323 | kSip;
  }
  if (IsOn(items, WT("enablelinetype_cloudfax"))) bits |= kCloudFax;
  return bits;
}

}  // namespace faxapi
