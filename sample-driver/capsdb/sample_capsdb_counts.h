// What the sample capabilities module has handed out and got back, for tests: the export
// "SampleCDB_GetCounts" fills this record.
#pragma once

#include <cstdint>

struct SampleCDB_Counts {
  std::uint64_t texts_handed_out;
  std::uint64_t texts_released;
  std::uint64_t lists_handed_out;  // name lists
  std::uint64_t lists_released;
  std::uint64_t items_handed_out;  // item records
  std::uint64_t items_released;
  std::uint64_t objects_created;
  std::uint64_t objects_released;
  std::uint64_t bad_releases;  // a pointer the module does not know, or released twice
};

using SampleCDB_GetCounts_F = void (*)(SampleCDB_Counts* counts);
