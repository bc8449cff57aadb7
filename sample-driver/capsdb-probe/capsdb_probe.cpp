// The probe capabilities module: every call is recorded in one ProbeState, and the answers are
// the ones the test put there. Texts and lists are counted out and back.
#include "capsdb_probe.h"

#include <algorithm>
#include <string_view>

#include "core/platform.h"
#include "module_export.h"

#define PROBE_EXPORT SAMPLE_EXPORT

using faxapi::CapsDBEventHook;
using faxapi::CDB_DataAccess_S;
using faxapi::CDB_Item;
using faxapi::CDB_NameNode;
using faxapi::CDB_PrinterInfoAccess_S;
using faxapi::CDBHandle;

namespace {

// The module's only state: the exports read their answers from it and write their records to it.
// It has no lock, so the calls of a test should come one at a time.
ProbeState state;

// What a handle points at. The id is create_calls before it is raised, so the object of the first
// call has 0.
struct ProbeObject {
  int id;
};

// Fills the whole target with NULs first, so what remains after the copy ends the text and nothing
// of an earlier call shows. A target of 64 takes at most 63 characters. A null source leaves an
// empty text; size must be at least 1.
void CopyText(WCHAR* to, std::size_t size, const WCHAR* from) {
  std::fill(to, to + size, WT('\0'));
  if (!from) return;
  const faxapi::WStringView text(from);
  std::copy_n(text.begin(), std::min(text.size(), size - 1), to);
}

WCHAR* HandOutText(faxapi::WStringView text) {
  // The parentheses zero the array, and its extra element is the closing NUL.
  WCHAR* copy = new WCHAR[text.size() + 1]();
  std::copy(text.begin(), text.end(), copy);
  ++state.texts_out;
  return copy;
}

CDB_NameNode* HandOutList(const WCHAR* text) {
  ++state.lists_out;
  // The node keeps the pointer, not a copy, so text must outlive the list. The callers here pass
  // literals.
  return new CDB_NameNode{0, nullptr, text};
}

CDB_NameNode* NameList(int& calls, const WCHAR* text) {
  // Counted before the answer is chosen, so a call answered with null is seen as well.
  ++calls;
  return state.name_lists_null ? nullptr : HandOutList(text);
}

}  // namespace

PROBE_EXPORT ProbeState* Probe_State() { return &state; }

PROBE_EXPORT CDBHandle CDB_CreateObject(const WCHAR* model, const CDB_DataAccess_S* data_access,
                                        const CDB_PrinterInfoAccess_S* printer_info,
                                        const WCHAR* user_name, INT flag, INT reserved,
                                        CapsDBEventHook* event_hook) {
  const bool refused =
      state.refuse_create || (model && faxapi::WStringView(model) == WT("refused"));
  CDBHandle object = refused ? nullptr : new ProbeObject{state.create_calls};
  // Later calls are still answered and counted, but not recorded: after ten calls create_calls is
  // 10 and creates holds calls 0 to 7. Refused calls take a place too.
  if (state.create_calls < 8) {
    ProbeCreateCall& call = state.creates[state.create_calls];
    call.model_null = model == nullptr;
    CopyText(call.model, 64, model);
    CopyText(call.user_name, 64, user_name);
    call.flag = flag;
    call.reserved = reserved;
    call.event_hook = event_hook;
    // A null record is stored as a zeroed one.
    call.data_access = data_access ? *data_access : CDB_DataAccess_S{};
    call.printer_info = printer_info ? *printer_info : CDB_PrinterInfoAccess_S{};
    call.object = object;
  }
  // Raised last, because the old count is both the object's id and the index of its record.
  ++state.create_calls;
  return object;
}

PROBE_EXPORT void CDB_ReleaseObject(CDBHandle handle) {
  ++state.objects_released;
  // Kept for comparing only: the object is gone after the next line.
  state.last_released = handle;
  delete static_cast<ProbeObject*>(handle);
}

PROBE_EXPORT CDB_NameNode* CDB_GetExtendDLLFileNameList(CDBHandle) {
  // Takes no part in name_lists_null and has no call counter; only lists_out shows it.
  return HandOutList(WT("extension.dll"));
}

PROBE_EXPORT CDB_NameNode* CDB_GetFeatureNameList(CDBHandle) {
  return NameList(state.feature_list_calls, WT("feature"));
}

PROBE_EXPORT CDB_NameNode* CDB_GetOptionNameList(CDBHandle) {
  return NameList(state.option_list_calls, WT("option"));
}

PROBE_EXPORT CDB_NameNode* CDB_GetAttributeNameList(CDBHandle) {
  return NameList(state.attribute_list_calls, WT("attribute"));
}

// The value is the item's name.
PROBE_EXPORT WCHAR* CDB_GetItemCurrentValue(CDBHandle, const WCHAR* name) {
  return name ? HandOutText(name) : nullptr;
}

PROBE_EXPORT CDB_Item* CDB_GetItem(CDBHandle, const WCHAR*) { return nullptr; }

PROBE_EXPORT WCHAR* CDB_GetDisplayString(CDBHandle, const WCHAR*, const WCHAR*) { return nullptr; }

PROBE_EXPORT void* CDB_GetItemStaticInfo(CDBHandle, const WCHAR*) { return nullptr; }

PROBE_EXPORT void* CDB_GetDataItemList(CDBHandle, const WCHAR*) { return nullptr; }

PROBE_EXPORT INT CDB_SetItemCurrentValue(CDBHandle, const WCHAR*, const WCHAR*, INT flag) {
  state.last_set_flag = flag;
  return state.set_result;
}

PROBE_EXPORT INT CDB_SetMultiItemCurrentValue(CDBHandle, const WCHAR*) {
  ++state.set_multi_calls;
  return state.multi_result;
}

PROBE_EXPORT INT CDB_ResetItemCurrentValue(CDBHandle, const WCHAR*) { return state.multi_result; }

PROBE_EXPORT INT CDB_ResetMultiItemCurrentValue(CDBHandle, const WCHAR*) {
  ++state.reset_multi_calls;
  return state.multi_result;
}

PROBE_EXPORT DWORD CDB_DoUpdateNow(CDBHandle, BOOL flag) {
  ++state.update_calls;
  state.last_update_flag = flag;
  return state.update_status;
}

PROBE_EXPORT WCHAR* CDB_GetModelName(CDBHandle) {
  ++state.model_name_calls;
  return HandOutText(WT("probe model"));
}

PROBE_EXPORT void CDB_ReleaseList(void* list) {
  // Null is not counted, so lists_out and lists_released match once each list is given back.
  if (!list) return;
  ++state.lists_released;
  // One delete is enough, since HandOutList makes lists of a single node.
  delete static_cast<CDB_NameNode*>(list);
}

PROBE_EXPORT void CDB_ReleaseStream(WCHAR* text) {
  if (!text) return;
  ++state.texts_released;
  // Matches the new[] in HandOutText.
  delete[] text;
}

PROBE_EXPORT INT CDB_UpdateExtPSZ(const WCHAR*, const WCHAR* driver_name) {
  CopyText(state.last_driver_name, 64, driver_name);
  return state.update_ext_result;
}
