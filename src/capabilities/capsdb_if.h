// The interface of a capabilities database: the driver's module behind CapsDB, or the
// stand-alone DummyCapsDB.
#pragma once

#include "capabilities/capsdb_module.h"
#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

// Texts, lists and item records handed out are released through the same object: texts with
// ReleaseStream, lists and records with ReleaseList. The feature, option and attribute lists and
// the model name stay the database's own and are never released by callers. The slot order is
// kept for the modules that receive these objects.
class CapsDBIF : public ModuleInterface {
 public:
  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }

  virtual void SetValueAccess(const CapsValueAccess* access) = 0;
  virtual CDB_NameNode* GetExtendDLLFileNameList() = 0;
  virtual CDB_NameNode* GetFeatureNameList() = 0;
  virtual CDB_NameNode* GetOptionNameList() = 0;
  virtual CDB_NameNode* GetAttributeNameList() = 0;
  virtual WCHAR* GetItemCurrentValue(const WCHAR* name) = 0;
  virtual CDB_Item* GetItem(const WCHAR* name) = 0;
  virtual WCHAR* GetDisplayString(const WCHAR* first, const WCHAR* second) = 0;
  virtual void* GetItemStaticInfo(const WCHAR* argument) = 0;
  virtual void* GetDataItemList(const WCHAR* argument) = 0;
  virtual void ReleaseStream(WCHAR* text) = 0;
  virtual void ReleaseList(void* list) = 0;
  virtual void ReleaseStaticInfo(void* list) = 0;
  virtual void ReleaseDataItemList(void* list) = 0;
  virtual bool SetItemCurrentValue(const WCHAR* name, const WCHAR* value, INT flag) = 0;
  virtual bool SetMultiItemCurrentValue(const WCHAR* settings) = 0;
  virtual bool ResetItemCurrentValue(const WCHAR* argument) = 0;
  virtual bool ResetMultiItemCurrentValue(const WCHAR* text) = 0;
  virtual DWORD DoUpdateNow(bool flag) = 0;
  virtual const WCHAR* GetModelName() = 0;
  virtual bool Reconnect(const WCHAR* model) = 0;
  virtual bool UpdateExtPSZ(const WCHAR* argument) = 0;
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~CapsDBIF() = default;
};

}  // namespace faxapi
