// The host's callbacks to the capabilities-database module and the context behind them.
#pragma once

#include <cstdint>

#include "capabilities/capsdb_module.h"
#include "core/platform.h"

namespace faxapi {

class DummyCapsDB;
class PrinterHandle;
struct MetaDataOptions;
struct ModuleLock;

// The record every callback receives as its context. The databases, attributes and port name
// are made on first need and owned here; the rest is borrowed.
struct CapsDBCallbackContext {
  CapsDBCallbackContext() = default;
  ~CapsDBCallbackContext() { Reset(); }
  CapsDBCallbackContext(const CapsDBCallbackContext&) = delete;
  CapsDBCallbackContext& operator=(const CapsDBCallbackContext&) = delete;

  // Forgets what is borrowed and destroys the wording, paper and dummy databases, in that order,
  // and the port information.
  void Reset();
  // Destroys the wording database only; a later wording request makes a new one.
  void DestroyWordingDatabase();

  ModuleLock* lock = nullptr;
  PrinterHandle* printer = nullptr;
  HMODULE configuration_module = nullptr;
  DummyCapsDB* dummy = nullptr;
  LangDB* wording = nullptr;
  PaperDB* paper = nullptr;
  std::uint32_t* attributes = nullptr;
  WCHAR* port_name = nullptr;
  MetaDataOptions* options = nullptr;
};

// The records handed to CDB_CreateObject, over the context. WriteValue is set only when the
// printer is open with full access.
CDB_DataAccess_S MakeDataAccess(CapsDBCallbackContext* context);
CDB_PrinterInfoAccess_S MakePrinterInfoAccess(CapsDBCallbackContext* context);

// The callbacks themselves; none raises.
namespace capsdb_callbacks {

INT ReadValue(void* context, const WCHAR* name, BYTE* buffer, INT size, DWORD* needed);
INT WriteValue(void* context, const WCHAR* name, const BYTE* data, INT size);
WCHAR* GetDriverName(void* context);
WCHAR* GetPrinterName(void* context);
WCHAR* GetSnmpCommunity(void* context);
PaperDB* GetPaperDatabase(void* context, const WCHAR* model, CapsValueAccess* access);
INT IsNotRawOnly(void* context);
INT IsNotDirect(void* context);
WCHAR* GetPortName(void* context);
void FreeText(WCHAR* text);
INT GetConnectionKind(void* context);
const WCHAR* GetWordingText(void* context, const WCHAR* first, const WCHAR* second,
                            const WCHAR* model);
void RebuildModelWording(void* context, const WCHAR* model);
void GetHostDatabases(void* context, const WCHAR* model, CapsValueAccess* access,
                      CDB_HostDatabases_S* out);
const WCHAR* GetLanguageListText(void* context, const WCHAR* model);

}  // namespace capsdb_callbacks

}  // namespace faxapi
