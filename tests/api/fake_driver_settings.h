// Driver settings over a map of items, recording every write.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/driver_settings.h"
#include "core/fax_api_error.h"
#include "core/platform.h"

namespace faxapi::testing {

class FakeDriverSettings : public DriverSettings {
 public:
  FakeDriverSettings() : DriverSettings(nullptr, nullptr, nullptr) {}

  struct Write {
    WString key, value;
    int source;
    bool operator==(const Write&) const = default;
  };

  // Mode 1 takes the item's current value, as the value sources' last step does.
  bool SetValue(const WString& key, const WString& value, int source) override {
    if (key.empty()) throw FaxAPIError(FaxAPIError::kSet);
    WString written = value;
    if (source == kValueFromSources) {
      const auto found = items.find(key);
      if (found == items.end()) throw FaxAPIError(FaxAPIError::kGet);
      written = found->second;
    }
    writes.push_back({key, value, source});
    if (refused.count(key)) return false;
    items[key] = written;
    return true;
  }
  bool Export(std::string&) override { return false; }
  bool ShowUI(bool&) override { return false; }
  bool ResetAll() override { return true; }
  bool LoadDeviceSettings() override {
    ++loads;
    return true;
  }
  bool GetValue(const WString& key, WString& value) override {
    ++reads[key];
    const auto found = items.find(key);
    if (found == items.end()) return false;
    value = found->second;
    return true;
  }
  bool GetLanguage(WString& out) override {
    out = language;
    return true;
  }
  bool Exists(const WString& key) override {
    return items.count(key) != 0 || known.count(key) != 0;
  }

  // The value of the item; empty when it has none.
  WString Item(const WString& key) const {
    const auto found = items.find(key);
    return found == items.end() ? WString() : found->second;
  }

  std::map<WString, WString> items;
  std::set<WString> known;    // items without a value that Exists knows
  std::set<WString> refused;  // SetValue answers false
  WString language = WT("english");
  std::vector<Write> writes;
  std::map<WString, int> reads;
  int loads = 0;
};

}  // namespace faxapi::testing
