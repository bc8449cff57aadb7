// The job-code blob: a blob that opens lists its keys and their texts, and a text set through it
// reads back from the flushed blob.
#include "storage/job_code_blob.h"

#include <algorithm>
#include <cstdio>

#include "fuzz_input.h"
#include "fuzz_machine.h"

using faxapi::WString;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  faxapi::fuzz::Machine();
  faxapi::fuzz::FuzzInput input(data, size);
  const WString key = input.Text(32);
  const WString text = input.Text(64);
  std::vector<std::uint8_t> blob = input.Rest();
  const std::vector<std::uint8_t> original = blob;

  auto access = faxapi::StreamAccess::Create(blob);
  if (!access) {
    FUZZ_ASSERT(blob == original);
    return 0;
  }
  std::vector<WString> keys;
  if (access->GetKeys(keys)) {
    for (const WString& name : keys) access->GetString(name);
  }
  // Item names are letters, digits, "_" and "-"; other characters may be path syntax.
  const bool item_name = !key.empty() && std::all_of(key.begin(), key.end(), [](WCHAR unit) {
    return (unit >= WT('a') && unit <= WT('z')) || (unit >= WT('A') && unit <= WT('Z')) ||
           (unit >= WT('0') && unit <= WT('9')) || unit == WT('_') || unit == WT('-');
  });
  const bool set = item_name && access->SetString(key, text);
  access->Flush();
  if (!set) return 0;
  FUZZ_ASSERT(access->GetString(key) == text);
  auto reopened = faxapi::StreamAccess::Create(blob);
  FUZZ_ASSERT(reopened);
  FUZZ_ASSERT(reopened->GetString(key) == text);
  return 0;
}
