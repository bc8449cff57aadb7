// The binding of the driver's capabilities-database module: found through the configuration
// module's ini file ("CapsDB_DllName"), loaded, and its CDB_* entry points looked up.
#pragma once

#include <memory>

#include "capabilities/capsdb_module.h"
#include "core/dll_file.h"
#include "core/platform.h"

namespace faxapi {

// The entry points, null where the module lacks one.
struct CapsDBEntryPoints {
  CDB_CreateObject_F CreateObject = nullptr;
  CDB_ReleaseObject_F ReleaseObject = nullptr;
  CDB_GetExtendDLLFileNameList_F GetExtendDLLFileNameList = nullptr;
  CDB_GetFeatureNameList_F GetFeatureNameList = nullptr;
  CDB_GetOptionNameList_F GetOptionNameList = nullptr;
  CDB_GetAttributeNameList_F GetAttributeNameList = nullptr;
  CDB_GetItemCurrentValue_F GetItemCurrentValue = nullptr;
  CDB_GetItem_F GetItem = nullptr;
  CDB_GetDisplayString_F GetDisplayString = nullptr;
  CDB_GetItemStaticInfo_F GetItemStaticInfo = nullptr;
  CDB_GetDataItemList_F GetDataItemList = nullptr;
  CDB_SetItemCurrentValue_F SetItemCurrentValue = nullptr;
  CDB_SetMultiItemCurrentValue_F SetMultiItemCurrentValue = nullptr;  // optional
  CDB_ResetItemCurrentValue_F ResetItemCurrentValue = nullptr;
  CDB_ResetMultiItemCurrentValue_F ResetMultiItemCurrentValue = nullptr;  // optional
  CDB_DoUpdateNow_F DoUpdateNow = nullptr;
  CDB_GetModelName_F GetModelName = nullptr;
  CDB_ReleaseList_F ReleaseList = nullptr;
  CDB_ReleaseStream_F ReleaseStream = nullptr;
  CDB_UpdateExtPSZ_F UpdateExtPSZ = nullptr;
};

// Binds all 20 entry points; only the two multi-item calls may be missing.
class CapsDBDll {
 public:
  // Bound and ready, or null. std::bad_alloc reaches the caller; any other failure gives null.
  static CapsDBDll* Create(HMODULE configuration_module);

  virtual ~CapsDBDll();
  CapsDBDll(const CapsDBDll&) = delete;
  CapsDBDll& operator=(const CapsDBDll&) = delete;

  // Looks the entry points up in the module file, loading it first.
  virtual bool Bind(DllFile* module_file);

  // Locates the module through the ini file, loads and binds it; keeps it when bound.
  bool Load();

  const CapsDBEntryPoints& entry_points() const { return entry_points_; }

 protected:
  explicit CapsDBDll(HMODULE configuration_module) : configuration_module_(configuration_module) {}
  bool BindEntryPoints(DllFile* module_file, bool with_update_ext_psz);

 private:
  HMODULE configuration_module_;
  std::unique_ptr<DllFile> module_file_;
  CapsDBEntryPoints entry_points_;
};

// The session's binding: CDB_UpdateExtPSZ is neither looked up nor required.
class CapsDBBinder : public CapsDBDll {
 public:
  static CapsDBDll* Create(HMODULE configuration_module);
  bool Bind(DllFile* module_file) override;

 private:
  using CapsDBDll::CapsDBDll;
};

}  // namespace faxapi
