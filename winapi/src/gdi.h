// The stand-in's record of printed documents: one JSON file per document in spooler/jobs/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace winapi_internal {

struct PrintedEscape {
  int escape = 0;
  std::vector<std::uint8_t> bytes;
};

struct PrintedJob {
  int id = 0;
  std::u16string printer;
  std::u16string document;
  std::vector<PrintedEscape> escapes;
  std::string state;  // "printing", "ended" or "aborted"
};

// spooler/jobs/ of the machine folder.
std::filesystem::path JobsFolder();

// Every printed document of the machine, in the order they were started.
std::vector<PrintedJob> PrintedJobs();

// Names of the GDI calls that machine.json makes fail: the array "gdi_failures" holds names such
// as "CreateDCW", "StartDocW", "ExtEscape" or "EndDoc".
bool GdiCallFails(const char* function);

}  // namespace winapi_internal
