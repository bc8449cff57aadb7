// A stand-alone capabilities database that knows only a model name and, once handed over, the
// module's own value reader. The databases made for the module sit on it.
#pragma once

#include "capabilities/capsdb_if.h"
#include "core/platform.h"

namespace faxapi {

class DummyCapsDB : public CapsDBIF {
 public:
  // Null for a null or empty model or when memory is short.
  static DummyCapsDB* Create(const WCHAR* model);

  ~DummyCapsDB() override;
  DummyCapsDB(const DummyCapsDB&) = delete;
  DummyCapsDB& operator=(const DummyCapsDB&) = delete;

  // Copies the record's five pointers; a null record changes nothing.
  void SetValueAccess(const CapsValueAccess* access) override;
  CDB_NameNode* GetExtendDLLFileNameList() override { return nullptr; }
  CDB_NameNode* GetFeatureNameList() override { return nullptr; }
  CDB_NameNode* GetOptionNameList() override { return nullptr; }
  CDB_NameNode* GetAttributeNameList() override { return nullptr; }
  // Through the value reader when it has both its reader and its release.
  WCHAR* GetItemCurrentValue(const WCHAR* name) override;
  CDB_Item* GetItem(const WCHAR*) override { return nullptr; }
  WCHAR* GetDisplayString(const WCHAR*, const WCHAR*) override { return nullptr; }
  void* GetItemStaticInfo(const WCHAR*) override { return nullptr; }
  void* GetDataItemList(const WCHAR*) override { return nullptr; }
  void ReleaseStream(WCHAR* text) override;
  void ReleaseList(void*) override {}
  void ReleaseStaticInfo(void*) override {}
  void ReleaseDataItemList(void*) override {}
  bool SetItemCurrentValue(const WCHAR*, const WCHAR*, INT) override { return false; }
  bool SetMultiItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetMultiItemCurrentValue(const WCHAR*) override { return false; }
  DWORD DoUpdateNow(bool) override { return CDB_UPDATE_FAILED; }
  const WCHAR* GetModelName() override { return model_; }
  bool Reconnect(const WCHAR*) override { return false; }
  bool UpdateExtPSZ(const WCHAR*) override { return false; }

 private:
  DummyCapsDB() = default;

  WCHAR* model_ = nullptr;
  CapsValueAccess access_{};
};

}  // namespace faxapi
