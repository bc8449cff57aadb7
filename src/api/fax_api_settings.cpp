// The setting operations of a session.
#include <memory>
#include <string>
#include <vector>

#include "addressbook/field_rules.h"
#include "api/cover_letter_group.h"
#include "api/destination_list_group.h"
#include "api/driver_settings.h"
#include "api/fax_api.h"
#include "api/forced_setting.h"
#include "api/job_type_group.h"
#include "api/make_shared_or_throw.h"
#include "api/session_errors.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

bool EndsWithCoverSheetExtension(const std::u16string& path) {
  constexpr std::u16string_view kExtension = u".fcp";
  return path.size() > kExtension.size() &&
         ToLowerAscii(std::u16string_view(path).substr(path.size() - kExtension.size())) ==
             kExtension;
}

}  // namespace

bool FaxAPI::GetForcedSetting() {
  return RunSessionFactory([&] {
    if (forced_setting_) return true;
    if (!GetDriverSettings()) throw FaxAPIError(FaxAPIError::kUnknown);
    forced_setting_ = MakeSharedOrThrow(ForcedSetting::Create(settings_));
    settings_->LoadDeviceSettings();
    return true;
  });
}

void FaxAPI::RefuseWhileLocked() {
  if (IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
}

void FaxAPI::SetItem(const std::u16string& key, const std::u16string& value) {
  if (!forced_setting_->Set(key, value)) throw FaxAPIError(FaxAPIError::kSet);
}

std::u16string FaxAPI::ReadItem(const std::u16string& key) {
  std::u16string value;
  settings_->GetValue(key, value);
  return value;
}

bool FaxAPI::CoverPage(const std::u16string& recipients, bool date) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    if (recipients.empty()) throw FaxAPIError(FaxAPIError::kParameter);
    cover_letter_->Set(u"coverletter_to_type", recipients);
    cover_letter_->EnablePrint();
    const std::int32_t kind = recipients == u"addressbook" ? CoverLetterGroup::kAddressBook
                              : recipients == u"all"       ? CoverLetterGroup::kAll
                              : recipients == u"edit"      ? CoverLetterGroup::kEdit
                                                           : CoverLetterGroup::kOther;
    cover_letter_->SetRecipientKind(kind);
    cover_letter_->Set(u"coverletter_date", date ? u"on" : u"off");
    return true;
  });
}

bool FaxAPI::CoverPageFrom(const std::u16string& company, const std::u16string& department,
                           const std::u16string& contact, const std::u16string& telephone_number,
                           const std::u16string& fax_number) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(u"coverletter_from_company", company);
    cover_letter_->Set(u"coverletter_from_department", department);
    cover_letter_->Set(u"coverletter_from_contact", contact);
    cover_letter_->Set(u"coverletter_from_telephonenumber", telephone_number);
    cover_letter_->Set(u"coverletter_from_faxnumber", fax_number);
    return true;
  });
}

bool FaxAPI::CoverPageMessage(const std::u16string& message) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(u"coverletter_message_text", message);
    cover_letter_->SetMessage();
    return true;
  });
}

bool FaxAPI::CoverPageTo(const std::u16string& company, const std::u16string& department,
                         const std::u16string& contact, const std::u16string& honorific) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(u"coverletter_to_company", company);
    cover_letter_->Set(u"coverletter_to_department", department);
    cover_letter_->Set(u"coverletter_to_contact", contact);
    // Models without honorific text drop it.
    if (settings_->Exists(u"coverletter_to_honorific_text")) {
      cover_letter_->Set(u"coverletter_to_honorific_text", honorific);
      if (honorific.empty()) cover_letter_->Set(u"coverletter_to_honorific", u"none");
    }
    return true;
  });
}

bool FaxAPI::SpecifyCoverPage(const std::u16string& path) {
  return RunSessionOperation([&] {
    if (!EndsWithCoverSheetExtension(path)) throw FaxAPIError(FaxAPIError::kParameter);
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(u"coverletter_path", path);
    cover_letter_->SetPathGiven();
    return true;
  });
}

bool FaxAPI::Duplicate(bool print) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetJobTypeGroup();
    bool done = job_type_->Set(u"sender");
    if (print) done = job_type_->Set(u"pirnt");
    if (!done) throw FaxAPIError(FaxAPIError::kSet);
    return true;
  });
}

bool FaxAPI::SaveAsFile(const std::u16string& path, bool full_path) {
  return RunSessionOperation([&] {
    if (path.empty()) throw FaxAPIError(FaxAPIError::kParameter);
    RefuseWhileLocked();
    GetJobTypeGroup();
    GetForcedSetting();
    SetItem(u"saveimage", u"on");
    SetItem(u"saveimage_nametype", full_path ? u"userdefine" : u"auto");
    SetItem(full_path ? u"saveimage_fullpath" : u"saveimage_folderpath", path);
    job_type_->Set(u"saveimage");
    return true;
  });
}

bool FaxAPI::DocumentBox(const std::u16string& user_name, const std::u16string& file_name,
                         const std::u16string& password) {
  return RunSessionOperation([&] {
    if (IsLocked()) return false;
    GetJobTypeGroup();
    GetForcedSetting();
    settings_->LoadDeviceSettings();
    if (ReadItem(u"enabledocumentbox") != u"on") throw FaxAPIError(FaxAPIError::kParameter);
    SetItem(u"sendtodocumentserver", u"on");
    SetItem(u"username", user_name);
    SetItem(u"documentserver_filename", file_name);
    SetItem(u"documentserver_password", password);
    if (!job_type_->Set(u"on")) throw FaxAPIError(FaxAPIError::kSet);
    return true;
  });
}

bool FaxAPI::LineTypeOffered(const std::u16string& name) {
  const auto on = [&](const char16_t* key) { return ReadItem(key) == u"on"; };
  const auto off = [&](const char16_t* key) { return ReadItem(key) == u"off"; };
  const auto second_or_third_line = [&] {
    return on(u"enablelinetype_g3_2") || on(u"enablelinetype_g3_3");
  };
  if (name == u"g3") return true;
  if (name == u"g4" || name == u"isdn_g3") return on(u"enablelinetype_g4");
  if (name == u"g3_2") return on(u"enablelinetype_g3_2");
  if (name == u"g3_3") return on(u"enablelinetype_g3_3");
  if (name == u"g3in") {
    return second_or_third_line() && (on(u"enablelinetype_g3_1ex") ||
                                      on(u"enablelinetype_g3_2ex") || on(u"enablelinetype_g3_3ex"));
  }
  if (name == u"g3out") {
    return second_or_third_line() &&
           (off(u"enablelinetype_g3_1ex") || off(u"enablelinetype_g3_2ex") ||
            off(u"enablelinetype_g3_3ex"));
  }
  if (name == u"mail") return on(u"enableemail");
  if (name == u"h323") return on(u"enableipfax") && ReadItem(u"validprotocol") != u"sip";
  if (name == u"sip") return on(u"enableipfax") && ReadItem(u"validprotocol") != u"h323";
  if (name == u"machine_fax" || name == u"machine_mail" || name == u"machine_ipfax" ||
      name == u"smtp_direct") {
    return true;
  }
  if (name == u"cloudfax") return on(u"enablelinetype_cloudfax");
  return false;  // "internal" and any other name
}

bool FaxAPI::LineType(const std::u16string& line_type) {
  return RunSessionOperation([&] {
    if (IsLocked()) return false;
    GetForcedSetting();
    GetDestinationListGroup();
    settings_->LoadDeviceSettings();
    // A record without address makes the name the current line type of later destinations.
    SenderRecord record;
    record.line_type = line_type;
    if (!LineTypeOffered(line_type) || !destination_list_->Add(record)) {
      throw FaxAPIError(FaxAPIError::kSet);
    }
    return true;
  });
}

bool FaxAPI::MailNotification(bool error_only, bool to_device_address,
                              const std::u16string& address) {
  return RunSessionOperation([&] {
    if (IsLocked()) return false;
    GetForcedSetting();
    if (address.empty()) return false;
    SetItem(u"email_notify", u"on");
    SetItem(u"email_notify_erroronly", error_only ? u"on" : u"off");
    if (to_device_address) {
      SetItem(u"email_destination", u"deviceaddress");
      SetItem(u"email_deviceaddress_text", address);
    } else {
      // An address typed in only where the printer allows it.
      if (ReadItem(u"disabledirectaddress") != u"off") throw FaxAPIError(FaxAPIError::kParameter);
      SetItem(u"email_destination", u"specifydestination");
      SetItem(u"email_specifydestination_text", address);
    }
    return true;
  });
}

bool FaxAPI::Sender(std::uint32_t count, const SenderRecord& record, bool individual) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    GetDestinationListGroup();
    std::u16string max_text;
    if (!settings_->GetValue(u"maxaddress", max_text) || max_text.empty()) {
      throw FaxAPIError(FaxAPIError::kGet);
    }
    const auto max_address = ParseUnsignedDecimal(max_text);
    if (!max_address) throw FaxAPIError(FaxAPIError::kUnknown);
    if (*max_address < count) throw FaxAPIError(FaxAPIError::kOverMaxDestinationNum);
    const std::vector<std::u16string> addresses = SplitString(record.address, u" ", true);
    if (addresses.size() != count) throw FaxAPIError(FaxAPIError::kDestinationList);
    if (addresses.empty()) throw FaxAPIError(FaxAPIError::kSet);

    // Consecutive individual calls add to the list; any other call starts a new one. The new
    // list is built aside, so a failed call leaves the list as it was.
    std::vector<SenderRecord> records;
    if (individual) {
      records.push_back(record);
    } else {
      for (const std::u16string& address : addresses) {
        records.push_back(record);
        records.back().address = address;
      }
    }
    destination_list_->AddAll(records, !individual_sender_ || !individual);
    individual_sender_ = individual;
    return true;
  });
}

bool FaxAPI::SetSenderInfo(const std::u16string& sender_number,
                           const std::u16string& protection_code) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    settings_->LoadDeviceSettings();
    if (ReadItem(u"userauthentication") != u"off") throw FaxAPIError(FaxAPIError::kGet);
    if (!SenderNumberAccepted(sender_number)) throw FaxAPIError(FaxAPIError::kParameter);
    SetItem(u"sendernumber", sender_number);
    SetItem(u"protectioncode", protection_code);
    return true;
  });
}

bool FaxAPI::SenderNumberAccepted(const std::u16string& sender_number) {
  const std::u16string language = WordingLanguage(*settings_);
  const bool not_japanese = !language.empty() && language != u"japanese";
  std::u16string destination;
  if (!settings_->GetValue(u"destination", destination)) return false;
  const bool not_domestic = destination != u"dom";
  const auto checker = addressbook::RuleChecker::Create(addressbook::RuleSet::Create());
  const addressbook::FieldValidator validator =
      addressbook::GetFieldValidator(400, not_japanese, not_domestic);
  return validator && validator(sender_number, checker.get()) == addressbook::kValid;
}

bool FaxAPI::StartTime(bool enable, const std::u16string& hour, const std::u16string& minute) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    if (enable) {
      SetItem(u"scheduledfax", u"on");
      SetItem(u"scheduledfax_hour24", hour);
      SetItem(u"scheduledfax_minute", minute);
    } else {
      SetItem(u"scheduledfax", u"off");  // the time items keep their values
    }
    return true;
  });
}

bool FaxAPI::TTI(bool on) { return SetOneItem(u"faxheaderprint", on ? u"on" : u"off"); }
bool FaxAPI::UserCode(const std::u16string& user_code) {
  return SetOneItem(u"usercode", user_code);
}
bool FaxAPI::UserID(const std::u16string& user_id) { return SetOneItem(u"userid", user_id); }

bool FaxAPI::SetOneItem(const std::u16string& key, const std::u16string& value) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    SetItem(key, value);
    return true;
  });
}

}  // namespace faxapi
