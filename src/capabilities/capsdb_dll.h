// The binding to the driver's capabilities-database module: finds it through the ini file of the
// configuration module, loads it and looks up its entry points.
#pragma once

#include <windows.h>

#include "capabilities/capsdb_module.h"

namespace faxapi {

class DllFile;

// The entry points of the module, null when not found.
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

// Binds all twenty entry points (the two multi-item ones may be missing). Created bound; never
// rebound. The destructor frees the module.
class CapsDBDll {
 public:
  // Bound and ready, or null for a null module handle or when the module cannot be bound.
  // std::bad_alloc reaches the caller; every other exception gives null.
  static CapsDBDll* Create(HMODULE configuration_module);

  virtual ~CapsDBDll();
  CapsDBDll(const CapsDBDll&) = delete;
  CapsDBDll& operator=(const CapsDBDll&) = delete;

  // Looks up the entry points in the module file; false for a null file or a missing required
  // entry point.
  virtual bool Bind(DllFile* module_file);

  // Locates the module ("CapsDB_DllName" in "common_scope" of the ini file), loads and binds it;
  // keeps the module file only on success.
  bool Load();

  const CapsDBEntryPoints& entry_points() const { return entry_points_; }
  HMODULE configuration_module() const { return configuration_module_; }

 protected:
  explicit CapsDBDll(HMODULE configuration_module);
  // Looks up the first count entry points in table order.
  void LookUp(DllFile* module_file, int count);
  // Whether every entry point except the optional ones is set; UpdateExtPSZ only when required.
  bool HasRequired(bool with_update_ext_psz) const;

  HMODULE configuration_module_;
  DllFile* module_file_ = nullptr;
  CapsDBEntryPoints entry_points_;
};

// The session's binding: binds the first nineteen entry points and leaves UpdateExtPSZ null.
class CapsDBBinder : public CapsDBDll {
 public:
  // As CapsDBDll::Create.
  static CapsDBDll* Create(HMODULE configuration_module);

  bool Bind(DllFile* module_file) override;

 private:
  explicit CapsDBBinder(HMODULE configuration_module) : CapsDBDll(configuration_module) {}
};

}  // namespace faxapi
