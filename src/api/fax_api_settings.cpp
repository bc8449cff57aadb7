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
#include "api/session_errors.h"
#include "core/make_shared_or_throw.h"
#include "core/wide_text.h"

namespace faxapi {
namespace {

bool EndsWithCoverSheetExtension(const WString& path) {
  constexpr WStringView kExtension = WT(".fcp");
  return path.size() > kExtension.size() &&
         ToLowerAscii(WStringView(path).substr(path.size() - kExtension.size())) == kExtension;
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

bool FaxAPI::RunSetter(const std::function<bool()>& setter) {
  return RunSessionOperation([&] {
    written_items_.clear();
    const bool done = setter();
    if (done && settings_) settings_->KeepFromImports(written_items_);
    written_items_.clear();
    return done;
  });
}

void FaxAPI::SetItem(const WString& key, const WString& value) {
  if (!forced_setting_->Set(key, value)) throw FaxAPIError(FaxAPIError::kSet);
  written_items_.push_back(key);
}

WString FaxAPI::ReadItem(const WString& key) {
  WString value;
  settings_->GetValue(key, value);
  return value;
}

bool FaxAPI::CoverPage(const WString& recipients, bool date) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    if (recipients.empty()) throw FaxAPIError(FaxAPIError::kParameter);
    cover_letter_->Set(WT("coverletter_to_type"), recipients);
    cover_letter_->EnablePrint();
    const std::int32_t kind = recipients == WT("addressbook") ? CoverLetterGroup::kAddressBook
                              : recipients == WT("all")       ? CoverLetterGroup::kAll
                              : recipients == WT("edit")      ? CoverLetterGroup::kEdit
                                                              : CoverLetterGroup::kOther;
    cover_letter_->SetRecipientKind(kind);
    cover_letter_->Set(WT("coverletter_date"), date ? WT("on") : WT("off"));
    return true;
  });
}

bool FaxAPI::CoverPageFrom(const WString& company, const WString& department,
                           const WString& contact, const WString& telephone_number,
                           const WString& fax_number) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(WT("coverletter_from_company"), company);
    cover_letter_->Set(WT("coverletter_from_department"), department);
    cover_letter_->Set(WT("coverletter_from_contact"), contact);
    cover_letter_->Set(WT("coverletter_from_telephonenumber"), telephone_number);
    cover_letter_->Set(WT("coverletter_from_faxnumber"), fax_number);
    return true;
  });
}

bool FaxAPI::CoverPageMessage(const WString& message) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(WT("coverletter_message_text"), message);
    cover_letter_->SetMessage();
    return true;
  });
}

bool FaxAPI::CoverPageTo(const WString& company, const WString& department, const WString& contact,
                         const WString& honorific) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(WT("coverletter_to_company"), company);
    cover_letter_->Set(WT("coverletter_to_department"), department);
    cover_letter_->Set(WT("coverletter_to_contact"), contact);
    // Models without honorific text drop it.
    if (settings_->Exists(WT("coverletter_to_honorific_text"))) {
      cover_letter_->Set(WT("coverletter_to_honorific_text"), honorific);
      if (honorific.empty()) cover_letter_->Set(WT("coverletter_to_honorific"), WT("none"));
    }
    return true;
  });
}

bool FaxAPI::SpecifyCoverPage(const WString& path) {
  return RunSessionOperation([&] {
    if (!EndsWithCoverSheetExtension(path)) throw FaxAPIError(FaxAPIError::kParameter);
    RefuseWhileLocked();
    GetCoverLetterGroup();
    cover_letter_->Set(WT("coverletter_path"), path);
    cover_letter_->SetPathGiven();
    return true;
  });
}

bool FaxAPI::Duplicate(bool print) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetJobTypeGroup();
    bool done = job_type_->Set(WT("sender"));
    if (print) done = job_type_->Set(WT("pirnt"));
    if (!done) throw FaxAPIError(FaxAPIError::kSet);
    return true;
  });
}

bool FaxAPI::SaveAsFile(const WString& path, bool full_path) {
  return RunSetter([&] {
    if (path.empty()) throw FaxAPIError(FaxAPIError::kParameter);
    RefuseWhileLocked();
    GetJobTypeGroup();
    GetForcedSetting();
    SetItem(WT("saveimage"), WT("on"));
    SetItem(WT("saveimage_nametype"), full_path ? WT("userdefine") : WT("auto"));
    SetItem(full_path ? WT("saveimage_fullpath") : WT("saveimage_folderpath"), path);
    job_type_->Set(WT("saveimage"));
    return true;
  });
}

bool FaxAPI::DocumentBox(const WString& user_name, const WString& file_name,
                         const WString& password) {
  return RunSetter([&] {
    if (IsLocked()) return false;
    GetJobTypeGroup();
    GetForcedSetting();
    settings_->LoadDeviceSettings();
    if (ReadItem(WT("enabledocumentbox")) != WT("on")) throw FaxAPIError(FaxAPIError::kParameter);
    SetItem(WT("sendtodocumentserver"), WT("on"));
    SetItem(WT("username"), user_name);
    SetItem(WT("documentserver_filename"), file_name);
    SetItem(WT("documentserver_password"), password);
    if (!job_type_->Set(WT("on"))) throw FaxAPIError(FaxAPIError::kSet);
    return true;
  });
}

bool FaxAPI::LineTypeOffered(const WString& name) {
  const auto on = [&](const WCHAR* key) { return ReadItem(key) == WT("on"); };
  const auto off = [&](const WCHAR* key) { return ReadItem(key) == WT("off"); };
  const auto second_or_third_line = [&] {
    return on(WT("enablelinetype_g3_2")) || on(WT("enablelinetype_g3_3"));
  };
  if (name == WT("g3")) return true;
  if (name == WT("g4") || name == WT("isdn_g3")) return on(WT("enablelinetype_g4"));
  if (name == WT("g3_2")) return on(WT("enablelinetype_g3_2"));
  if (name == WT("g3_3")) return on(WT("enablelinetype_g3_3"));
  if (name == WT("g3in")) {
    return second_or_third_line() &&
           (on(WT("enablelinetype_g3_1ex")) || on(WT("enablelinetype_g3_2ex")) ||
            on(WT("enablelinetype_g3_3ex")));
  }
  if (name == WT("g3out")) {
    return second_or_third_line() &&
           (off(WT("enablelinetype_g3_1ex")) || off(WT("enablelinetype_g3_2ex")) ||
            off(WT("enablelinetype_g3_3ex")));
  }
  if (name == WT("mail")) return on(WT("enableemail"));
  if (name == WT("h323"))
    return on(WT("enableipfax")) && ReadItem(WT("validprotocol")) != WT("sip");
  if (name == WT("sip"))
    return on(WT("enableipfax")) && ReadItem(WT("validprotocol")) != WT("h323");
  if (name == WT("machine_fax") || name == WT("machine_mail") || name == WT("machine_ipfax") ||
      name == WT("smtp_direct")) {
    return true;
  }
  if (name == WT("cloudfax")) return on(WT("enablelinetype_cloudfax"));
  return false;  // "internal" and any other name
}

bool FaxAPI::LineType(const WString& line_type) {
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

bool FaxAPI::MailNotification(bool error_only, bool to_device_address, const WString& address) {
  return RunSetter([&] {
    if (IsLocked()) return false;
    GetForcedSetting();
    if (address.empty()) return false;
    SetItem(WT("email_notify"), WT("on"));
    SetItem(WT("email_notify_erroronly"), error_only ? WT("on") : WT("off"));
    if (to_device_address) {
      SetItem(WT("email_destination"), WT("deviceaddress"));
      SetItem(WT("email_deviceaddress_text"), address);
    } else {
      // An address typed in only where the printer allows it.
      if (ReadItem(WT("disabledirectaddress")) != WT("off"))
        throw FaxAPIError(FaxAPIError::kParameter);
      SetItem(WT("email_destination"), WT("specifydestination"));
      SetItem(WT("email_specifydestination_text"), address);
    }
    return true;
  });
}

bool FaxAPI::Sender(std::uint32_t count, const SenderRecord& record, bool individual) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    GetDestinationListGroup();
    WString max_text;
    if (!settings_->GetValue(WT("maxaddress"), max_text) || max_text.empty()) {
      throw FaxAPIError(FaxAPIError::kGet);
    }
    const auto max_address = ParseUnsignedDecimal(max_text);
    if (!max_address) throw FaxAPIError(FaxAPIError::kUnknown);
    if (*max_address < count) throw FaxAPIError(FaxAPIError::kOverMaxDestinationNum);
    const std::vector<WString> addresses = SplitString(record.address, WT(" "), true);
    if (addresses.size() != count) throw FaxAPIError(FaxAPIError::kDestinationList);
    if (addresses.empty()) throw FaxAPIError(FaxAPIError::kSet);

    // Consecutive individual calls add to the list; any other call starts a new one. The new
    // list is built aside, so a failed call leaves the list as it was.
    std::vector<SenderRecord> records;
    if (individual) {
      records.push_back(record);
    } else {
      for (const WString& address : addresses) {
        records.push_back(record);
        records.back().address = address;
      }
    }
    destination_list_->AddAll(records, !individual_sender_ || !individual);
    individual_sender_ = individual;
    return true;
  });
}

bool FaxAPI::SetSenderInfo(const WString& sender_number, const WString& protection_code) {
  return RunSetter([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    settings_->LoadDeviceSettings();
    if (ReadItem(WT("userauthentication")) != WT("off")) throw FaxAPIError(FaxAPIError::kGet);
    if (!SenderNumberAccepted(sender_number)) throw FaxAPIError(FaxAPIError::kParameter);
    SetItem(WT("sendernumber"), sender_number);
    SetItem(WT("protectioncode"), protection_code);
    return true;
  });
}

bool FaxAPI::SenderNumberAccepted(const WString& sender_number) {
  const WString language = WordingLanguage(*settings_);
  const bool not_japanese = !language.empty() && language != WT("japanese");
  WString destination;
  if (!settings_->GetValue(WT("destination"), destination)) return false;
  const bool not_domestic = destination != WT("dom");
  const auto checker = addressbook::RuleChecker::Create(addressbook::RuleSet::Create());
  const addressbook::FieldValidator validator =
      addressbook::GetFieldValidator(400, not_japanese, not_domestic);
  return validator && validator(sender_number, checker.get()) == addressbook::kValid;
}

bool FaxAPI::StartTime(bool enable, const WString& hour, const WString& minute) {
  return RunSetter([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    if (enable) {
      SetItem(WT("scheduledfax"), WT("on"));
      SetItem(WT("scheduledfax_hour24"), hour);
      SetItem(WT("scheduledfax_minute"), minute);
    } else {
      SetItem(WT("scheduledfax"), WT("off"));  // the time items keep their values
    }
    return true;
  });
}

bool FaxAPI::TTI(bool on) { return SetOneItem(WT("faxheaderprint"), on ? WT("on") : WT("off")); }
bool FaxAPI::UserCode(const WString& user_code) { return SetOneItem(WT("usercode"), user_code); }
bool FaxAPI::UserID(const WString& user_id) { return SetOneItem(WT("userid"), user_id); }

bool FaxAPI::SetOneItem(const WString& key, const WString& value) {
  return RunSetter([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    SetItem(key, value);
    return true;
  });
}

}  // namespace faxapi
