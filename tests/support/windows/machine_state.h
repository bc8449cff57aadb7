// The state of the Windows test machine that the support functions share: the printers to
// delete at the end of the test, whether the test has copied the sample driver's files yet, and
// the test's scratch folder.
#pragma once

#include <filesystem>

#include "core/platform.h"

namespace faxapi::testing {

// The scratch folder of the current test (TestMachine::scratch), also in its children.
std::filesystem::path ScratchFolder();

// Whether the sample driver's files were copied in this test; set by the first install, cleared
// when a test's machine begins.
bool& SampleDriverCopied();

// Marks a printer to be deleted when the test's machine ends.
void RememberTestPrinter(WStringView name);
// Deletes every printer marked so far.
void DeleteTestPrinters();

}  // namespace faxapi::testing
