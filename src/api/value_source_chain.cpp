#include "api/value_source_chain.h"

#include "capabilities/capsdb_if.h"
#include "capabilities/metadata.h"

namespace faxapi {

bool ValueSourceChain(HMODULE, ModuleLock*, PrinterHandle*, MetaDataOptions*, MetaDataIF* metadata,
                      const std::u16string& key, std::u16string& value) {
  try {
    if (!metadata) return false;
    CapsDBIF* const caps_db = metadata->GetCapsDB();
    if (!caps_db) return false;
    WCHAR* const current = caps_db->GetItemCurrentValue(key.c_str());
    if (!current) return false;
    try {
      value = current;
    } catch (...) {
      caps_db->ReleaseStream(current);
      throw;
    }
    caps_db->ReleaseStream(current);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
