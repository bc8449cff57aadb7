// What the Windows test machine removes at the end of each test: the printers that the test
// added through the support functions.
#pragma once

#include "core/platform.h"

namespace faxapi::testing {

// Marks a printer to be deleted when the test's machine ends.
void RememberTestPrinter(WStringView name);
// Deletes every printer marked so far.
void DeleteTestPrinters();

}  // namespace faxapi::testing
