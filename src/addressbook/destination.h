// Destinations: one addressee of a fax job, with its kind, normalised address and name fields.
#pragma once

#include <memory>
#include <string>

#include "addressbook/field_rules.h"
#include "core/platform.h"

namespace faxapi::addressbook {

// A read-only view of a destination.
class DestinationInfo {
 public:
  virtual ~DestinationInfo() = default;
  // The kind, a Destination::Type value. (Named GetType because Destination::Type names the
  // enumeration.)
  virtual int GetType() const = 0;
  // The normalised address.
  virtual WString Address() const = 0;
  // The current value of a name field; empty when there is none.
  virtual WString Field(FieldId id) const = 0;
};

class Destination : public DestinationInfo {
 public:
  // The kinds of destination; each selects an address grammar.
  enum Type : int {
    kG3 = 0,
    kG4 = 1,
    kMail = 2,
    kInternal = 3,
    kIsdnG3 = 4,
    kG3Line2 = 5,
    kG3Line3 = 6,
    kG3Out = 7,
    kG3In = 8,
    kH323 = 9,
    kSip = 10,
    kMachineFax = 11,
    kMachineMail = 12,
    kMachineIpFax = 13,
    kSmtpDirect = 14,
    kCloudFax = 15,
  };

  // A destination holding the normalised address; empty when ValidateAddress does not answer
  // kAddressValid for the address and type. Raises "Bad Allocation" when the object cannot be
  // made. The checker may be empty.
  static std::shared_ptr<Destination> Create(int type, const WString& address,
                                             std::shared_ptr<RuleChecker> checker);

  // Validates and stores a name field (RuleChecker::ValidateAndSet); kNoRule without a checker.
  virtual ValidationResult Check(FieldId id, const WString& value) = 0;
};

// A destination checked by a new checker of the rule set. Raises std::invalid_argument for an
// empty rule set.
std::shared_ptr<Destination> CreateDestination(const std::shared_ptr<RuleSet>& rules, int type,
                                               const WString& address);

}  // namespace faxapi::addressbook
