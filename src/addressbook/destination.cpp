#include "addressbook/destination.h"

#include <new>

#include "addressbook/address_grammar.h"
#include "core/make_shared_or_throw.h"

namespace faxapi::addressbook {

class DestinationImpl final : public Destination {
 public:
  DestinationImpl(int type, WString address, std::shared_ptr<RuleChecker> checker)
      : type_(type), address_(std::move(address)), checker_(std::move(checker)) {}

  int GetType() const override { return type_; }
  WString Address() const override { return address_; }
  WString Field(FieldId id) const override { return checker_ ? checker_->Get(id) : WString(); }
  ValidationResult Check(FieldId id, const WString& value) override {
    return checker_ ? checker_->ValidateAndSet(id, value) : kNoRule;
  }

 private:
  const int type_;
  const WString address_;
  const std::shared_ptr<RuleChecker> checker_;
};

std::shared_ptr<Destination> Destination::Create(int type, const WString& address,
                                                 std::shared_ptr<RuleChecker> checker) {
  WString normalized;
  if (ValidateAddress(address, type, normalized) != kAddressValid) return nullptr;
  return MakeSharedOrThrow<Destination>(
      new (std::nothrow) DestinationImpl(type, std::move(normalized), std::move(checker)));
}

std::shared_ptr<Destination> CreateDestination(const std::shared_ptr<RuleSet>& rules, int type,
                                               const WString& address) {
  return Destination::Create(type, address, RuleChecker::Create(rules));
}

}  // namespace faxapi::addressbook
