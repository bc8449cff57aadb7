// The calls and records of the driver's capabilities-database module ("CDB_*" exports), shared
// by the host and the sample module. Texts are NUL-terminated UTF-16; every layout is 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/platform.h"

namespace faxapi {

class CapsDBEventHook;
class LangDB;
class PaperDB;

// The module's object handle.
using CDBHandle = void*;

// One node of a name list. The host reads only the next pointer and the text; a node with a
// null text carries no name.
struct CDB_NameNode {
  std::uint64_t reserved;
  CDB_NameNode* next;
  const WCHAR* text;
};
static_assert(offsetof(CDB_NameNode, reserved) == 0);
static_assert(offsetof(CDB_NameNode, next) == 8);
static_assert(offsetof(CDB_NameNode, text) == 16);
static_assert(sizeof(CDB_NameNode) == 24);

// Kind data of an item of kind "range": limits as integers scaled by 10^decimals.
struct CDB_RangeData {
  std::uint32_t size;  // of this record
  std::int32_t minimum;
  std::int32_t maximum;
  std::uint32_t reserved;
  std::uint32_t decimals;
};
static_assert(offsetof(CDB_RangeData, size) == 0);
static_assert(offsetof(CDB_RangeData, minimum) == 4);
static_assert(offsetof(CDB_RangeData, maximum) == 8);
static_assert(offsetof(CDB_RangeData, reserved) == 12);
static_assert(offsetof(CDB_RangeData, decimals) == 16);
static_assert(sizeof(CDB_RangeData) == 20);

// Kind data of an item of kind "string": limits of the length in UTF-16 units.
struct CDB_StringData {
  std::uint32_t size;  // of this record
  std::int32_t minimum_length;
  std::int32_t maximum_length;
};
static_assert(offsetof(CDB_StringData, size) == 0);
static_assert(offsetof(CDB_StringData, minimum_length) == 4);
static_assert(offsetof(CDB_StringData, maximum_length) == 8);
static_assert(sizeof(CDB_StringData) == 12);

// An item record. The host reads only the kind and its data.
struct CDB_Item {
  const WCHAR* name;
  const WCHAR* default_value;    // null: none
  const WCHAR* current_value;    // null: none (always null in static information)
  CDB_NameNode* allowed_values;  // null: any value within the limits
  std::uint32_t allowed_count;
  std::uint32_t flags;  // CDB_ITEM_DEVICE
  const WCHAR* label;   // display name, null: none
  std::uint64_t reserved;
  const WCHAR* kind;      // "range", "string"
  const void* kind_data;  // CDB_RangeData or CDB_StringData
};
inline constexpr std::uint32_t CDB_ITEM_DEVICE = 0x1;  // value comes from the device
static_assert(offsetof(CDB_Item, name) == 0);
static_assert(offsetof(CDB_Item, default_value) == 8);
static_assert(offsetof(CDB_Item, current_value) == 16);
static_assert(offsetof(CDB_Item, allowed_values) == 24);
static_assert(offsetof(CDB_Item, allowed_count) == 32);
static_assert(offsetof(CDB_Item, flags) == 36);
static_assert(offsetof(CDB_Item, label) == 40);
static_assert(offsetof(CDB_Item, reserved) == 48);
static_assert(offsetof(CDB_Item, kind) == 56);
static_assert(offsetof(CDB_Item, kind_data) == 64);
static_assert(sizeof(CDB_Item) == 72);

// The module's value reader, handed to the host with its database requests.
struct CapsValueAccess {
  void* context;
  WCHAR* (*GetValue)(void* context, const WCHAR* item_name);
  void (*FreeValue)(WCHAR* text);
  void* reserved1;
  void* reserved2;
};
static_assert(offsetof(CapsValueAccess, context) == 0);
static_assert(offsetof(CapsValueAccess, GetValue) == 8);
static_assert(offsetof(CapsValueAccess, FreeValue) == 16);
static_assert(offsetof(CapsValueAccess, reserved1) == 24);
static_assert(offsetof(CapsValueAccess, reserved2) == 32);
static_assert(sizeof(CapsValueAccess) == 40);

// Printer-data access of the host. ReadValue: 1 when the value was read into the buffer; the
// size pointer receives the size the value needs. WriteValue: 1 when written; null when the
// printer is not open with full access.
struct CDB_DataAccess_S {
  void* context;
  INT (*ReadValue)(void* context, const WCHAR* name, BYTE* buffer, INT size, DWORD* needed);
  INT (*WriteValue)(void* context, const WCHAR* name, const BYTE* data, INT size);
};
static_assert(offsetof(CDB_DataAccess_S, context) == 0);
static_assert(offsetof(CDB_DataAccess_S, ReadValue) == 8);
static_assert(offsetof(CDB_DataAccess_S, WriteValue) == 16);
static_assert(sizeof(CDB_DataAccess_S) == 24);

// The host's databases, written by GetHostDatabases (offset 0 is never written).
struct CDB_HostDatabases_S {
  void* reserved;
  LangDB* wording;
  PaperDB* paper;
};
static_assert(offsetof(CDB_HostDatabases_S, reserved) == 0);
static_assert(offsetof(CDB_HostDatabases_S, wording) == 8);
static_assert(offsetof(CDB_HostDatabases_S, paper) == 16);
static_assert(sizeof(CDB_HostDatabases_S) == 24);

// Printer facts of the host. New texts are released with FreeText; the wording and language-list
// texts belong to the host.
struct CDB_PrinterInfoAccess_S {
  void* context;
  WCHAR* (*GetDriverName)(void* context);
  WCHAR* (*GetPrinterName)(void* context);
  WCHAR* (*GetSnmpCommunity)(void* context);
  void* reserved;
  PaperDB* (*GetPaperDatabase)(void* context, const WCHAR* model, CapsValueAccess* access);
  INT (*IsNotRawOnly)(void* context);
  INT (*IsNotDirect)(void* context);
  WCHAR* (*GetPortName)(void* context);
  void (*FreeText)(WCHAR* text);
  INT (*GetConnectionKind)(void* context);
  const WCHAR* (*GetWordingText)(void* context, const WCHAR* first, const WCHAR* second,
                                 const WCHAR* model);
  void (*RebuildModelWording)(void* context, const WCHAR* model);
  void (*GetHostDatabases)(void* context, const WCHAR* model, CapsValueAccess* access,
                           CDB_HostDatabases_S* out);
  const WCHAR* (*GetLanguageListText)(void* context, const WCHAR* model);
};
static_assert(offsetof(CDB_PrinterInfoAccess_S, context) == 0);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetDriverName) == 8);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetPrinterName) == 16);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetSnmpCommunity) == 24);
static_assert(offsetof(CDB_PrinterInfoAccess_S, reserved) == 32);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetPaperDatabase) == 40);
static_assert(offsetof(CDB_PrinterInfoAccess_S, IsNotRawOnly) == 48);
static_assert(offsetof(CDB_PrinterInfoAccess_S, IsNotDirect) == 56);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetPortName) == 64);
static_assert(offsetof(CDB_PrinterInfoAccess_S, FreeText) == 72);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetConnectionKind) == 80);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetWordingText) == 88);
static_assert(offsetof(CDB_PrinterInfoAccess_S, RebuildModelWording) == 96);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetHostDatabases) == 104);
static_assert(offsetof(CDB_PrinterInfoAccess_S, GetLanguageListText) == 112);
static_assert(sizeof(CDB_PrinterInfoAccess_S) == 120);

// Status values of CDB_DoUpdateNow that mean nothing was updated.
inline constexpr DWORD CDB_UPDATE_NOTHING = 5;
inline constexpr DWORD CDB_UPDATE_FAILED = 6;

// The entry points, in the order the binding keeps them.
using CDB_CreateObject_F = CDBHandle (*)(const WCHAR* model, const CDB_DataAccess_S* data_access,
                                         const CDB_PrinterInfoAccess_S* printer_info,
                                         const WCHAR* user_name, INT flag, INT reserved,
                                         CapsDBEventHook* event_hook);
using CDB_ReleaseObject_F = void (*)(CDBHandle handle);
using CDB_GetExtendDLLFileNameList_F = CDB_NameNode* (*)(CDBHandle handle);
using CDB_GetFeatureNameList_F = CDB_NameNode* (*)(CDBHandle handle);
using CDB_GetOptionNameList_F = CDB_NameNode* (*)(CDBHandle handle);
using CDB_GetAttributeNameList_F = CDB_NameNode* (*)(CDBHandle handle);
using CDB_GetItemCurrentValue_F = WCHAR* (*)(CDBHandle handle, const WCHAR* name);
using CDB_GetItem_F = CDB_Item* (*)(CDBHandle handle, const WCHAR* name);
using CDB_GetDisplayString_F = WCHAR* (*)(CDBHandle handle, const WCHAR* first,
                                          const WCHAR* second);
using CDB_GetItemStaticInfo_F = void* (*)(CDBHandle handle, const WCHAR* name);
using CDB_GetDataItemList_F = void* (*)(CDBHandle handle, const WCHAR* name);
using CDB_SetItemCurrentValue_F = INT (*)(CDBHandle handle, const WCHAR* name, const WCHAR* value,
                                          INT flag);
using CDB_SetMultiItemCurrentValue_F = INT (*)(CDBHandle handle, const WCHAR* settings);
using CDB_ResetItemCurrentValue_F = INT (*)(CDBHandle handle, const WCHAR* name);
using CDB_ResetMultiItemCurrentValue_F = INT (*)(CDBHandle handle, const WCHAR* names);
using CDB_DoUpdateNow_F = DWORD (*)(CDBHandle handle, BOOL flag);
using CDB_GetModelName_F = WCHAR* (*)(CDBHandle handle);
using CDB_ReleaseList_F = void (*)(void* list);
using CDB_ReleaseStream_F = void (*)(WCHAR* text);
using CDB_UpdateExtPSZ_F = INT (*)(const WCHAR* argument, const WCHAR* driver_name);

}  // namespace faxapi
