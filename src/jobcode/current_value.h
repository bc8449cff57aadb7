// An item's current value read from the capabilities database.
#pragma once

#include <string>

namespace faxapi {

class CapsDBIF;

// Copies the item's current value and releases the database's text; false when the database has
// no value for it. An exception from the copy passes after the release.
bool CurrentItemValue(CapsDBIF& caps_db, const std::u16string& name, std::u16string& value);

}  // namespace faxapi
