// The record of the probe capabilities module: what the host passed and what to answer. The
// export "Probe_State" gives the module's one record; it lives while the module is loaded.
#pragma once

#include <cstdint>

#include "capabilities/capsdb_module.h"
#include "core/platform.h"

struct ProbeCreateCall {
  bool model_null;
  WCHAR model[64];
  WCHAR user_name[64];
  INT flag;
  INT reserved;
  faxapi::CapsDBEventHook* event_hook;
  faxapi::CDB_DataAccess_S data_access;  // copies: the records are the host's
  faxapi::CDB_PrinterInfoAccess_S printer_info;
  faxapi::CDBHandle object;  // null when refused
};

struct ProbeState {
  // Answers. CDB_CreateObject refuses the model "refused" always.
  bool refuse_create = false;
  bool name_lists_null = false;  // the three cached name lists
  INT set_result = 1;            // CDB_SetItemCurrentValue
  INT multi_result = 1;          // the multi-item calls and CDB_ResetItemCurrentValue
  DWORD update_status = 0;       // CDB_DoUpdateNow
  INT update_ext_result = 1;

  // Calls.
  int create_calls = 0;
  ProbeCreateCall creates[8] = {};  // the first eight
  int objects_released = 0;
  faxapi::CDBHandle last_released = nullptr;
  int feature_list_calls = 0, option_list_calls = 0, attribute_list_calls = 0;
  int model_name_calls = 0, set_multi_calls = 0, reset_multi_calls = 0, update_calls = 0;
  BOOL last_update_flag = FALSE;
  INT last_set_flag = 0;
  WCHAR last_driver_name[64] = {};  // of CDB_UpdateExtPSZ

  // What was handed out and given back (texts; lists and item records).
  int texts_out = 0, texts_released = 0, lists_out = 0, lists_released = 0;
};

using Probe_State_F = ProbeState* (*)();
