#include "api/cover_letter_group.h"

#include <new>

#include "api/driver_settings.h"
#include "api/session_errors.h"

namespace faxapi {
namespace {
constexpr int kGivenValue = DriverSettings::kGivenValue;
constexpr int kValueFromSources = DriverSettings::kValueFromSources;
}  // namespace

CoverLetterGroup* CoverLetterGroup::Create(std::shared_ptr<DriverSettings> settings) {
  if (!settings) return nullptr;
  auto* group = new (std::nothrow) CoverLetterGroup(std::move(settings));
  if (!group) throw FaxAPIError(FaxAPIError::kBadAlloc);
  return group;
}

CoverLetterGroup::CoverLetterGroup(std::shared_ptr<DriverSettings> settings)
    : settings_(std::move(settings)) {}

CoverLetterGroup::~CoverLetterGroup() = default;

bool CoverLetterGroup::Set(const WString& key, const WString& value) {
  return RunSessionOperation([&] {
    if (key.empty()) throw FaxAPIError(FaxAPIError::kSet);
    values_.insert_or_assign(key, value);
    return true;
  });
}

void CoverLetterGroup::Write(const WString& key, const WString& value, int source) {
  if (!settings_->SetValue(key, value, source)) throw FaxAPIError(FaxAPIError::kSet);
}

bool CoverLetterGroup::Apply() {
  return RunSessionOperation([&] {
    if (!print_) throw FaxAPIError(FaxAPIError::kSet);
    Write(WT("coverletterprint"), WT("on"), kGivenValue);
    if (recipient_kind_ == kEdit) {
      Write(WT("coverletter_to_type"), WT("edit"), kGivenValue);
    } else {
      // Recipient texts go only with a recipient typed in; the honorific word stays.
      for (const WCHAR* key : {WT("coverletter_to_company"), WT("coverletter_to_department"),
                               WT("coverletter_to_contact"), WT("coverletter_to_honorific_text")}) {
        values_.erase(key);
      }
    }
    if (message_) Write(WT("coverletter_message"), WT("on"), kGivenValue);
    if (!path_given_) Write(WT("coverletter_path"), WT(""), kValueFromSources);
    for (const auto& [key, value] : values_) Write(key, value, kGivenValue);
    return true;
  });
}

bool CoverLetterGroup::EnablePrint() {
  print_ = true;
  return true;
}
bool CoverLetterGroup::DisablePrint() {
  print_ = false;
  return true;
}
bool CoverLetterGroup::SetRecipientKind(std::int32_t kind) {
  recipient_kind_ = kind;
  return true;
}
bool CoverLetterGroup::SetMessage() {
  message_ = true;
  return true;
}
bool CoverLetterGroup::ClearMessage() {
  message_ = false;
  return true;
}
bool CoverLetterGroup::SetPathGiven() {
  path_given_ = true;
  return true;
}
bool CoverLetterGroup::ClearPathGiven() {
  path_given_ = false;
  return true;
}

}  // namespace faxapi
