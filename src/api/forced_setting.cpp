/*
 * Changes settings items one by one or through the dialog and stores the result as one compressed
 * record. Save chains MakeRecord, which exports and compresses the text, and WriteRecord, which
 * stores it. dialog_shown_ links the calls: ShowUI raises it, and the next Set or Remove resets
 * the items and lowers it.
 */
#include "api/forced_setting.h"

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "api/driver_settings.h"
#include "api/fax_api_storage.h"
#include "api/session_errors.h"
#include "api/session_lock.h"
#include "core/compression.h"
#include "core/fax_api_error.h"

namespace faxapi {

ForcedSetting* ForcedSetting::Create(std::shared_ptr<DriverSettings> settings) {
  if (!settings) return nullptr;
  auto* layer = new (std::nothrow) ForcedSetting(std::move(settings));
  if (!layer) throw FaxAPIError(FaxAPIError::kBadAlloc);
  return layer;
}

ForcedSetting::ForcedSetting(std::shared_ptr<DriverSettings> settings)
    : settings_(std::move(settings)) {}

ForcedSetting::~ForcedSetting() = default;

bool ForcedSetting::Set(const WString& key, const WString& value) {
  return RunSessionOperation([&] {
    if (key.empty()) throw FaxAPIError(FaxAPIError::kSet);
    // Only the first Set after the dialog resets; a second one keeps the item that the first has
    // set.
    if (dialog_shown_) {
      settings_->ResetAll();
      dialog_shown_ = false;
    }
    if (!settings_->SetValue(key, value, DriverSettings::kGivenValue)) {
      throw FaxAPIError(FaxAPIError::kSet);
    }
    return true;
  });
}

bool ForcedSetting::Save(FaxAPIStorage* storage) {
  return RunSessionOperation([&] {
    if (!storage) throw FaxAPIError(FaxAPIError::kSet);
    return WriteRecord(storage, MakeRecord());
  });
}

std::vector<std::uint8_t> ForcedSetting::MakeRecord() {
  return RunSessionOperation([&] {
    std::string text;
    if (!settings_->Export(text)) throw FaxAPIError(FaxAPIError::kGetFaxUIItem);
    std::vector<std::uint8_t> record;
    if (text.empty() || !CompressData(text.data(), text.size(), &record) || record.empty()) {
      throw FaxAPIError(FaxAPIError::kZPKCompress);
    }
    return record;
  });
}

bool ForcedSetting::WriteRecord(FaxAPIStorage* storage, const std::vector<std::uint8_t>& record) {
  return RunSessionOperation([&] {
    if (!storage) throw FaxAPIError(FaxAPIError::kSet);
    // The text carries credentials: only the writing user, the system and administrators may
    // read the record.
    if (!storage->WritePrivate(kForcedSettingRecord, record)) {
      throw FaxAPIError(FaxAPIError::kSetStorage);
    }
    return true;
  });
}

bool ForcedSetting::ShowUI(bool& confirmed) {
  return RunSessionOperation([&] {
    settings_->ResetAll();
    // Raised before the dialog opens, so it also stays set when the user cancels or the call
    // throws.
    dialog_shown_ = true;
    const bool shown = settings_->ShowUI(confirmed);
    // Tested before shown: a dialog that failed and left confirmed false is reported as a cancel.
    if (!confirmed) throw FaxAPIError(FaxAPIError::kCancel);
    if (!shown) throw FaxAPIError(FaxAPIError::kCallFaxUI);
    return true;
  });
}

bool ForcedSetting::Remove(FaxAPIStorage* storage) {
  return RunSessionOperation([&] {
    settings_->ResetAll();
    dialog_shown_ = false;
    // The result is ignored, so removing a record that does not exist still succeeds.
    if (storage) storage->Remove(kForcedSettingRecord);
    return true;
  });
}

}  // namespace faxapi
