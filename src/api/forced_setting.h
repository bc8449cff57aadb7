// The layer through which the session writes settings items directly and stores the complete
// settings for the driver as the record "api_forced_setting".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi {

class DriverSettings;
class FaxAPIStorage;

// The record: the 4-byte little-endian length of the flat settings text of every item that has
// a current value, in UTF-8, then its zlib stream. The layer remembers only whether the settings
// dialog was shown: the first direct setting after it starts from reset items. Every operation
// lets a FaxAPIError pass and turns any other exception into FaxAPIError 19.
class ForcedSetting {
 public:
  // Null for an empty settings pointer; FaxAPIError 11 when memory is short.
  static ForcedSetting* Create(std::shared_ptr<DriverSettings> settings);

  virtual ~ForcedSetting();
  ForcedSetting(const ForcedSetting&) = delete;
  ForcedSetting& operator=(const ForcedSetting&) = delete;

  // Sets one item now (after resetting every item when the dialog was shown); FaxAPIError 0 for
  // an empty key or an item not set.
  virtual bool Set(const WString& key, const WString& value);
  // Writes the record anew; FaxAPIError 0 without storage, 18 when there is nothing to export,
  // 16 when the text is empty or does not compress, 14 when the record is not written.
  virtual bool Save(FaxAPIStorage* storage);
  // Save in two steps, so that the record can be made before the folder is held: the record's
  // bytes (FaxAPIError 18 or 16 as above), then their writing (FaxAPIError 0 or 14); true.
  std::vector<std::uint8_t> MakeRecord();
  bool WriteRecord(FaxAPIStorage* storage, const std::vector<std::uint8_t>& record);
  // Resets the items and shows the settings dialog; FaxAPIError 10 when the user cancels, 17
  // when it could not be shown.
  virtual bool ShowUI(bool& confirmed);
  // Resets the items and removes the record when there is storage; true.
  virtual bool Remove(FaxAPIStorage* storage);

  bool dialog_shown() const { return dialog_shown_; }

 protected:
  explicit ForcedSetting(std::shared_ptr<DriverSettings> settings);

 private:
  std::shared_ptr<DriverSettings> settings_;
  bool dialog_shown_ = false;
};

}  // namespace faxapi
