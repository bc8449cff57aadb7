// An item's current value read from the capabilities database.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

class CapsDBIF;

// Copies the item's current value and releases the database's text; false when the database has
// no value for it. An exception from the copy passes after the release.
bool CurrentItemValue(CapsDBIF& caps_db, const WString& name, WString& value);

}  // namespace faxapi
