#include "capabilities/user_authentication.h"

#include <string_view>

#include "capabilities/capsdb_if.h"

namespace faxapi {
namespace {

bool IsOn(CapsDBIF* caps_db, const WCHAR* item) {
  WCHAR* value = caps_db->GetItemCurrentValue(item);
  const bool on = value && WStringView(value) == WT("on");
  if (value) caps_db->ReleaseStream(value);
  return on;
}

}  // namespace

bool IsUserAuthenticationOn(CapsDBIF* caps_db) {
  if (!caps_db) return false;
  try {
    return IsOn(caps_db, WT("qvm")) && IsOn(caps_db, WT("userauthentication"));
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
