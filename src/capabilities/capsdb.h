// The wrapper of the driver's capabilities-database module: the system's only door to it.
#pragma once

#include <string>
#include <vector>

#include "capabilities/capsdb_callbacks.h"
#include "capabilities/capsdb_if.h"
#include "core/platform.h"

namespace faxapi {

class CapsDBDll;
class CapsDBEventHook;
class PrinterHandle;
struct MetaDataOptions;
struct ModuleLock;

// Connects to the module on first use, caches its name lists and model name and passes every
// other request through. Nothing is raised: a failed connection answers null, false or 6, and
// the next operation tries again.
class CapsDB : public CapsDBIF {
 public:
  // Unconnected; null when the module handle, lock, printer or options is null or memory is
  // short. A null binding makes the wrapper bind (and own) one of its own on first use; a given
  // one is borrowed.
  static CapsDB* Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                        CapsDBDll* binding, MetaDataOptions* options, CapsDBEventHook* event_hook);

  ~CapsDB() override;
  CapsDB(const CapsDB&) = delete;
  CapsDB& operator=(const CapsDB&) = delete;

  // Creates the module object unless one is held (or when forced). The model is the given one,
  // or "PrinterModelName" of the printer data. A failed forced reconnect keeps the old object.
  bool Connect(bool force, const WCHAR* model);

  void SetValueAccess(const CapsValueAccess* access) override;
  CDB_NameNode* GetExtendDLLFileNameList() override;
  CDB_NameNode* GetFeatureNameList() override;
  CDB_NameNode* GetOptionNameList() override;
  CDB_NameNode* GetAttributeNameList() override;
  WCHAR* GetItemCurrentValue(const WCHAR* name) override;
  CDB_Item* GetItem(const WCHAR* name) override;
  WCHAR* GetDisplayString(const WCHAR* first, const WCHAR* second) override;
  void* GetItemStaticInfo(const WCHAR* argument) override;
  void* GetDataItemList(const WCHAR* argument) override;
  void ReleaseStream(WCHAR* text) override;
  void ReleaseList(void* list) override;
  void ReleaseStaticInfo(void* list) override;
  void ReleaseDataItemList(void* list) override;
  bool SetItemCurrentValue(const WCHAR* name, const WCHAR* value, INT flag) override;
  bool SetMultiItemCurrentValue(const WCHAR* settings) override;
  bool ResetItemCurrentValue(const WCHAR* argument) override;
  bool ResetMultiItemCurrentValue(const WCHAR* text) override;
  // Updates from the device; on success with flag true hands over the upgraded bidirectional
  // settings. The caches are fetched afresh whenever connected. 6 when not connected.
  DWORD DoUpdateNow(bool flag) override;
  const WCHAR* GetModelName() override;
  bool Reconnect(const WCHAR* model) override;
  bool UpdateExtPSZ(const WCHAR* argument) override;

 private:
  CapsDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer, CapsDBDll* binding,
         MetaDataOptions* options, CapsDBEventHook* event_hook);

  void Disconnect();
  void ReleaseCaches();
  WString ReadModelName();

  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  CapsDBDll* binding_;
  CapsDBEventHook* event_hook_;
  MetaDataOptions* options_;
  bool owns_binding_;
  // The context behind the callbacks of the module object held; it lives until that object is
  // released, so a failed reconnect leaves it in place.
  CapsDBCallbackContext* context_ = nullptr;
  CDBHandle object_ = nullptr;
  CDB_NameNode* feature_list_ = nullptr;
  CDB_NameNode* option_list_ = nullptr;
  CDB_NameNode* attribute_list_ = nullptr;
  WCHAR* model_name_ = nullptr;
};

// Appends the text of every node with a text; true when the list had at least one node.
bool NameListToVector(const CDB_NameNode* list, std::vector<WString>& names);

// The minimum or maximum of a "range" item with its decimals, or the length limit of a "string"
// item; empty for any other kind, a record without kind data or a null record.
WString FormatItemMinimum(const CDB_Item* item);
WString FormatItemMaximum(const CDB_Item* item);

}  // namespace faxapi
