// The record of the probe job-code module: what the host passed and what to answer. The export
// "JCProbe_State" gives the module's one record; it lives while the module is loaded. Its
// translation writes the input bytes in reverse order.
#pragma once

#include <cstdint>

#include "core/platform.h"
#include "jobcode/jobcode_module.h"

struct JCProbeTranslation {
  INT kind;
  bool info_set;
  INT information;
  DWORD block_length;
  unsigned char block[64];  // the first 64 bytes
  // What the block's pointers led to, read during the call.
  WCHAR user_name[160];
  WCHAR key[48];
  DWORD raw_user_name_count, raw_key_count;
  unsigned char raw_user_name[160];
  unsigned char raw_key[48];
  DWORD input_length;
  unsigned char input[64];  // the first 64 bytes
  int translate_calls;
  bool output_null_first;  // the first translate call had no output area and capacity 0
  DWORD second_capacity;
  bool disposed;
};

struct JCProbeState {
  // Answers. JCGetInterface answers 0 for versions that refuse_version leaves out.
  DWORD refused_versions[3] = {};  // 0: none
  bool null_record = false;        // answer 0 without a record
  INT create_result = 0;
  INT set_info_result = 0;
  INT first_result = 0;
  INT second_result = 0;
  bool size_zero = false;  // the first call reports 0 bytes needed
  // The count that the second call reports in place of the bytes written; 0 for those.
  DWORD second_count = 0;

  // Calls.
  int get_interface_calls = 0;
  DWORD versions_asked[8] = {};
  int records_out = 0, records_disposed = 0;
  faxapi::JCInterface* last_disposed_record = nullptr;
  int creates = 0, disposes = 0;
  JCProbeTranslation translations[8] = {};  // the first eight handles
};

using JCProbe_State_F = JCProbeState* (*)();
