// The destinations of the next job, checked one by one and written as "destination_list" when
// the lock applies them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/destination.h"
#include "api/fax_api.h"
#include "core/platform.h"

namespace faxapi {

class DriverSettings;
class JobTypeGroup;

// A FaxAPIError passes; any other exception becomes FaxAPIError 19.
class DestinationListGroup {
 public:
  // Null for empty settings or job type; FaxAPIError 11 when memory is short and 1 when
  // "maxaddress" cannot be read as an unsigned number.
  static DestinationListGroup* Create(std::shared_ptr<DriverSettings> settings,
                                      std::shared_ptr<JobTypeGroup> job_type);

  virtual ~DestinationListGroup();
  DestinationListGroup(const DestinationListGroup&) = delete;
  DestinationListGroup& operator=(const DestinationListGroup&) = delete;

  // Checks the record's address for its line type (the current one when it names none, which is
  // then written into the record) and appends the destination with those of its names that
  // their validators accept. A record without address only sets the current line type.
  // FaxAPIError 4 for a refused address, 3 beyond "maxaddress", 11 without a rule set; a failed
  // Add leaves the list as it was.
  virtual bool Add(SenderRecord& record);
  // Writes "destination_list" and marks the job as sent; nothing without destinations.
  // FaxAPIError 0 when a write is refused.
  virtual bool Apply();
  // Forgets every destination. True.
  virtual bool Reset();

  // Adds the records in order, to an empty list when fresh, as one step: on a failure the list
  // and the current line type stay as they were before the call and the error passes.
  bool AddAll(std::vector<SenderRecord>& records, bool fresh);

  std::size_t size() const { return destinations_.size(); }

 private:
  using DestinationList = std::vector<std::shared_ptr<addressbook::Destination>>;

  DestinationListGroup(std::shared_ptr<DriverSettings> settings,
                       std::shared_ptr<JobTypeGroup> job_type);

  // Add, to the given list.
  void AddTo(DestinationList& list, SenderRecord& record);
  void PrepareRuleSet();

  std::shared_ptr<DriverSettings> settings_;
  std::shared_ptr<addressbook::RuleSet> rule_set_;
  std::shared_ptr<JobTypeGroup> job_type_;
  DestinationList destinations_;
  WString current_line_type_ = WT("g3");
  bool honorifics_off_ = false;
  bool isdn_lines_off_ = false;
  std::uint32_t max_address_ = 0;
};

// The current wording language; empty when there is none. Errors pass, among them the driver
// settings' "Get_E" when there is no wording store.
WString WordingLanguage(DriverSettings& settings);

// The destination kind of a line-type name; kG3 for an empty or unknown name.
int DestinationKindOf(WStringView line_type);

// The value of a text that is an unsigned decimal number as a whole, within 32 bits.
std::optional<std::uint32_t> ParseUnsignedDecimal(WStringView text);

}  // namespace faxapi
