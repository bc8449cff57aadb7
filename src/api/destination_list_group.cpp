#include "api/destination_list_group.h"

#include <limits>
#include <new>
#include <utility>

#include "addressbook/field_rules.h"
#include "api/destination_list_text.h"
#include "api/driver_settings.h"
#include "api/job_type_group.h"
#include "api/session_errors.h"

namespace faxapi {
namespace {

using addressbook::Destination;

struct LineTypeKind {
  WStringView name;
  int kind;
};

constexpr LineTypeKind kLineTypeKinds[] = {
    {WT("g3"), Destination::kG3},
    {WT("g4"), Destination::kG4},
    {WT("mail"), Destination::kMail},
    {WT("internal"), Destination::kInternal},
    {WT("isdn_g3"), Destination::kIsdnG3},
    {WT("g3_2"), Destination::kG3Line2},
    {WT("g3_3"), Destination::kG3Line3},
    {WT("g3out"), Destination::kG3Out},
    {WT("g3in"), Destination::kG3In},
    {WT("h323"), Destination::kH323},
    {WT("sip"), Destination::kSip},
    {WT("machine_fax"), Destination::kMachineFax},
    {WT("machine_mail"), Destination::kMachineMail},
    {WT("machine_ipfax"), Destination::kMachineIpFax},
    {WT("smtp_direct"), Destination::kSmtpDirect},
    {WT("cloudfax"), Destination::kCloudFax},
};

// The field ids of the four name texts of a record, in record order.
constexpr addressbook::FieldId kCompanyField = 2;
constexpr addressbook::FieldId kDepartmentField = 4;
constexpr addressbook::FieldId kContactField = 0;
constexpr addressbook::FieldId kHonorificField = 5;

}  // namespace

WString WordingLanguage(DriverSettings& settings) {
  WString language;
  if (!settings.GetLanguage(language)) language.clear();
  return language;
}

int DestinationKindOf(WStringView line_type) {
  for (const auto& entry : kLineTypeKinds) {
    if (entry.name == line_type) return entry.kind;
  }
  return Destination::kG3;
}

std::optional<std::uint32_t> ParseUnsignedDecimal(WStringView text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const WCHAR unit : text) {
    if (unit < WT('0') || unit > WT('9')) return std::nullopt;
    value = value * 10 + (unit - WT('0'));
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

DestinationListGroup* DestinationListGroup::Create(std::shared_ptr<DriverSettings> settings,
                                                   std::shared_ptr<JobTypeGroup> job_type) {
  if (!settings || !job_type) return nullptr;
  auto* group = new (std::nothrow) DestinationListGroup(std::move(settings), std::move(job_type));
  if (!group) throw FaxAPIError(FaxAPIError::kBadAlloc);
  try {
    WString text;
    const bool read = group->settings_->GetValue(WT("maxaddress"), text);
    const auto max_address = read ? ParseUnsignedDecimal(text) : std::nullopt;
    if (!max_address) throw FaxAPIError(FaxAPIError::kGet);
    group->max_address_ = *max_address;
  } catch (...) {
    delete group;
    throw FaxAPIError(FaxAPIError::kGet);
  }
  return group;
}

DestinationListGroup::DestinationListGroup(std::shared_ptr<DriverSettings> settings,
                                           std::shared_ptr<JobTypeGroup> job_type)
    : settings_(std::move(settings)), job_type_(std::move(job_type)) {}

DestinationListGroup::~DestinationListGroup() = default;

void DestinationListGroup::PrepareRuleSet() {
  honorifics_off_ = WordingLanguage(*settings_) != WT("japanese");
  WString destination;
  if (settings_->GetValue(WT("destination"), destination)) {
    isdn_lines_off_ = destination != WT("dom");
    rule_set_ = addressbook::CreateDestinationRuleSet(honorifics_off_, isdn_lines_off_);
  }
  if (!rule_set_) throw FaxAPIError(FaxAPIError::kBadAlloc);
}

void DestinationListGroup::AddTo(DestinationList& list, SenderRecord& record) {
  if (!record.address.empty()) {
    if (record.line_type.empty()) record.line_type = current_line_type_;
    if (!rule_set_) PrepareRuleSet();
    auto destination = addressbook::CreateDestination(
        rule_set_, DestinationKindOf(record.line_type), record.address);
    if (!destination) throw FaxAPIError(FaxAPIError::kDestinationList);
    // A name that its validator refuses is dropped; the destination stays.
    const std::pair<addressbook::FieldId, const WString*> names[] = {
        {kCompanyField, &record.company},
        {kDepartmentField, &record.department},
        {kContactField, &record.contact},
        {kHonorificField, &record.honorific},
    };
    for (const auto& [field, text] : names) {
      if (!text->empty()) destination->Check(field, *text);
    }
    if (list.size() >= max_address_) throw FaxAPIError(FaxAPIError::kParameter);
    list.push_back(std::move(destination));
  }
  if (!record.line_type.empty()) current_line_type_ = record.line_type;
}

bool DestinationListGroup::Add(SenderRecord& record) {
  return RunSessionOperation([&] {
    AddTo(destinations_, record);
    return true;
  });
}

bool DestinationListGroup::AddAll(std::vector<SenderRecord>& records, bool fresh) {
  return RunSessionOperation([&] {
    DestinationList list;
    if (!fresh) list = destinations_;
    const WString line_type = current_line_type_;
    try {
      for (SenderRecord& record : records) AddTo(list, record);
    } catch (...) {
      current_line_type_ = line_type;
      throw;
    }
    destinations_.swap(list);
    return true;
  });
}

bool DestinationListGroup::Reset() {
  destinations_.clear();
  return true;
}

bool DestinationListGroup::Apply() {
  return RunSessionOperation([&] {
    const auto text = DestinationListText::Create({});
    if (!text) throw FaxAPIError(FaxAPIError::kBadAlloc);
    for (const auto& destination : destinations_) {
      if (destination && !text->Add(destination)) throw FaxAPIError(FaxAPIError::kSet);
    }
    const WString list = text->GetText();
    if (list.empty()) return true;
    if (!settings_->SetValue(WT("destination_list"), list, DriverSettings::kGivenValue) ||
        !job_type_->Set(WT("sender"))) {
      throw FaxAPIError(FaxAPIError::kSet);
    }
    return true;
  });
}

}  // namespace faxapi
