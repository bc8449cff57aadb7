// What a job-code blob is built from: the settings items in their order, each with its current
// value. The capabilities database provides them; storage knows only this.
#pragma once

#include <vector>

#include "core/platform.h"

namespace faxapi {

class SettingsItemsIF {
 public:
  // The item names in the database's order; none when it lists none.
  virtual std::vector<WString> ItemNames() = 0;
  // False when the item has no current value.
  virtual bool CurrentValue(const WString& name, WString& value) = 0;

 protected:
  ~SettingsItemsIF() = default;
};

}  // namespace faxapi
