// The sample capabilities module of the installed sample driver (InstallSampleDriver), for tests
// that need another model description, a variant of the module, device values or its counts.
#pragma once

#include <json/value.h>

#include <string>

#include "capsdb/sample_capsdb_counts.h"
#include "core/platform.h"

namespace faxapi::testing {

// The description the sample driver ships (tolvfxdb.json of the build).
Json::Value ShippedCapsDBDescription();
// Replaces the installed description.
void InstallCapsDBDescription(const Json::Value& description);
// Replaces the installed module by a variant ("tolvfxdb_no_multi_values.dll", ...).
void InstallCapsDBVariant(const std::string& variant_file);
// The printer's value of a device item ("capsdb_scope::" + item, a text).
void SetCapsDBDeviceValue(const WString& printer, const WString& item, const WString& value);
// The counts of the installed module while it is loaded; all zero when it is not.
SampleCDB_Counts InstalledCapsDBCounts();
#ifndef _WIN32
// The lines the module wrote to the stand-in's debugger output: bad releases, and what was still
// handed out when it was unloaded. Empty when every release matched.
std::string CapsDBComplaints();
#endif

}  // namespace faxapi::testing
