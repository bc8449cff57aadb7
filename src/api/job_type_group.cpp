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

bool* JobTypeGroup::FlagNamed(const std::u16string& flag) {
  if (flag == u"sender" || flag == u"on") return &send_;
  if (flag == u"saveimage") return &save_image_;
  if (flag == u"pirnt") return &print_;  // the driver's spelling
  return nullptr;
}

bool JobTypeGroup::Set(const std::u16string& flag) {
  if (bool* const named = FlagNamed(flag)) *named = true;
  return true;
}

bool JobTypeGroup::Reset(const std::u16string& flag) {
  if (bool* const named = FlagNamed(flag)) *named = false;
  return true;
}

bool JobTypeGroup::Apply() {
  return RunSessionOperation([&] {
    // Indexed by send + 2 * save image + 4 * print.
    static constexpr const char16_t* kJobTypes[] = {
        nullptr,  u"send",         u"saveimage",         u"sendandsaveimage",
        u"print", u"sendandprint", u"printandsaveimage", u"sendandprintandsaveimage",
    };
    const char16_t* const job_type =
        kJobTypes[(send_ ? 1 : 0) + (save_image_ ? 2 : 0) + (print_ ? 4 : 0)];
    if (!job_type) return true;
    return settings_->SetValue(u"faxjobtype", job_type, DriverSettings::kGivenValue);
  });
}

}  // namespace faxapi
