/*
 * Gathers send, save-image and print flags by name and turns them into one settings value. Set and
 * Reset only change the flags; nothing reaches the settings until Apply, which leaves the flags as
 * they are, so they carry over to the next Apply unless reset.
 */
#include "api/job_type_group.h"

#include <new>

#include "api/driver_settings.h"
#include "api/session_errors.h"

namespace faxapi {

JobTypeGroup* JobTypeGroup::Create(std::shared_ptr<DriverSettings> settings) {
  if (!settings) return nullptr;
  auto* group = new (std::nothrow) JobTypeGroup(std::move(settings));
  if (!group) throw FaxAPIError(FaxAPIError::kBadAlloc);
  return group;
}

JobTypeGroup::JobTypeGroup(std::shared_ptr<DriverSettings> settings)
    : settings_(std::move(settings)) {}

JobTypeGroup::~JobTypeGroup() = default;

bool* JobTypeGroup::FlagNamed(const WString& flag) {
  // Both names share one flag, so resetting "on" also undoes a set of "sender".
  if (flag == WT("sender") || flag == WT("on")) return &send_;
  if (flag == WT("saveimage")) return &save_image_;
  if (flag == WT("pirnt")) return &print_;  // the driver's spelling
  return nullptr;
}

bool JobTypeGroup::Set(const WString& flag) {
  if (bool* const named = FlagNamed(flag)) *named = true;
  return true;
}

bool JobTypeGroup::Reset(const WString& flag) {
  if (bool* const named = FlagNamed(flag)) *named = false;
  return true;
}

bool JobTypeGroup::Apply() {
  return RunSessionOperation([&] {
    // Indexed by send + 2 * save image + 4 * print.
    static constexpr const WCHAR* kJobTypes[] = {
        nullptr,     WT("send"),         WT("saveimage"),         WT("sendandsaveimage"),
        WT("print"), WT("sendandprint"), WT("printandsaveimage"), WT("sendandprintandsaveimage"),
    };
    // Send and print without save image give 1 + 4 = 5, which is "sendandprint"; the table order
    // must match these weights.
    const WCHAR* const job_type =
        kJobTypes[(send_ ? 1 : 0) + (save_image_ ? 2 : 0) + (print_ ? 4 : 0)];
    if (!job_type) return true;
    return settings_->SetValue(WT("faxjobtype"), job_type, DriverSettings::kGivenValue);
  });
}

}  // namespace faxapi
