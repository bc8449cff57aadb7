// The capabilities database's items as the job-code blob reads them.
#pragma once

#include "capabilities/capsdb_if.h"
#include "storage/settings_items.h"

namespace faxapi {

class CapsDBItems final : public SettingsItemsIF {
 public:
  explicit CapsDBItems(CapsDBIF& database) : database_(database) {}

  // The feature names, nodes without a text left out.
  std::vector<WString> ItemNames() override;
  // The database's text, released back to it.
  bool CurrentValue(const WString& name, WString& value) override;

 private:
  CapsDBIF& database_;
};

}  // namespace faxapi
