/*
 * Copies feature names and current values out of a capabilities database into strings the caller
 * owns.
 */
#include "capabilities/capsdb_items.h"

#include "capabilities/capsdb_module.h"

namespace faxapi {

std::vector<WString> CapsDBItems::ItemNames() {
  std::vector<WString> names;
  for (const CDB_NameNode* node = database_.GetFeatureNameList(); node; node = node->next) {
    if (node->text) names.emplace_back(node->text);
  }
  return names;
}

bool CapsDBItems::CurrentValue(const WString& name, WString& value) {
  WCHAR* const text = database_.GetItemCurrentValue(name.c_str());
  if (!text) return false;
  try {
    // The copy may throw, so the text is released on both paths; a null text leaves the value
    // untouched.
    value = text;
  } catch (...) {
    database_.ReleaseStream(text);
    throw;
  }
  database_.ReleaseStream(text);
  return true;
}

}  // namespace faxapi
