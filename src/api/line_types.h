// The numeric line-type codes of the exports and their names.
#pragma once

#include <cstdint>
#include <string>

#include "core/platform.h"

namespace faxapi {

// Assigns the name of a known code to name (left as it was otherwise); answers whether name is
// non-empty afterwards, so callers pass an empty text.
bool LineTypeName(std::int32_t code, WString& name);

}  // namespace faxapi
