#include "jobcode/current_value.h"

#include "capabilities/capsdb_if.h"

namespace faxapi {

bool CurrentItemValue(CapsDBIF& caps_db, const WString& name, WString& value) {
  WCHAR* const current = caps_db.GetItemCurrentValue(name.c_str());
  if (!current) return false;
  try {
    value = current;
  } catch (...) {
    caps_db.ReleaseStream(current);
    throw;
  }
  caps_db.ReleaseStream(current);
  return true;
}

}  // namespace faxapi
