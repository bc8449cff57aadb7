// Driver settings over a map of items, recording every write.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/driver_settings.h"
#include "core/fax_api_error.h"

namespace faxapi::testing {

class FakeDriverSettings : public DriverSettings {
 public:
  FakeDriverSettings() : DriverSettings(nullptr, nullptr, nullptr) {}

  struct Write {
    std::u16string key, value;
    int source;
    bool operator==(const Write&) const = default;
  };

  // Mode 1 takes the item's current value, as the value sources' last step does.
  bool SetValue(const std::u16string& key, const std::u16string& value, int source) override {
    if (key.empty()) throw FaxAPIError(FaxAPIError::kSet);
    std::u16string written = value;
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
  bool GetValue(const std::u16string& key, std::u16string& value) override {
    ++reads[key];
    const auto found = items.find(key);
    if (found == items.end()) return false;
    value = found->second;
    return true;
  }
  bool GetLanguage(std::u16string& out) override {
    out = language;
    return true;
  }
  bool Exists(const std::u16string& key) override {
    return items.count(key) != 0 || known.count(key) != 0;
  }

  // The value of the item; empty when it has none.
  std::u16string Item(const std::u16string& key) const {
    const auto found = items.find(key);
    return found == items.end() ? std::u16string() : found->second;
  }

  std::map<std::u16string, std::u16string> items;
  std::set<std::u16string> known;    // items without a value that Exists knows
  std::set<std::u16string> refused;  // SetValue answers false
  std::u16string language = u"english";
  std::vector<Write> writes;
  std::map<std::u16string, int> reads;
  int loads = 0;
};

}  // namespace faxapi::testing
