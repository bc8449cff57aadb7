/*
 * Loads the capabilities-database module named in the configuration module's ini file and collects
 * the addresses of its exports. Create builds the object and then calls Load, which resolves the
 * path, opens the file and passes it to the virtual Bind; both versions of Bind end in
 * BindEntryPoints and differ only in one flag. Create hands out a binding only when the required
 * exports were all found.
 */
#include "capabilities/capsdb_dll.h"

#include <new>
#include <stdexcept>
#include <string>

#include "core/module_ini.h"

namespace faxapi {
namespace {

// Writes the pointer even on a miss, so an absent export reads as null.
template <typename F>
bool Find(HMODULE module, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  return function != nullptr;
}

}  // namespace

CapsDBDll* CapsDBDll::Create(HMODULE configuration_module) {
  if (!configuration_module) return nullptr;
  try {
    std::unique_ptr<CapsDBDll> binding(new (std::nothrow) CapsDBDll(configuration_module));
    if (!binding) throw std::runtime_error("Bad Allocation : CapsDBDll.");
    // Load runs after construction because it calls the virtual Bind, which would not reach an
    // override from the base constructor.
    return binding->Load() ? binding.release() : nullptr;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return nullptr;
  }
}

CapsDBDll::~CapsDBDll() = default;

bool CapsDBDll::Bind(DllFile* module_file) { return BindEntryPoints(module_file, true); }

bool CapsDBDll::Load() {
  try {
    const WString path =
        ResolveIniPath(configuration_module_, WT("CapsDB_DllName"), WT("common_scope"));
    std::unique_ptr<DllFile> module_file(DllFile::Create(path.c_str()));
    if (!module_file) return false;
    if (!Bind(module_file.get())) {
      // Some pointers may already be set, for example when only the last export is missing, and
      // they would dangle once the library is freed.
      entry_points_ = {};
      return false;  // the module file goes, and frees the library
    }
    module_file_ = std::move(module_file);
    return true;
  } catch (const std::bad_alloc&) {
    entry_points_ = {};
    throw;
  } catch (...) {
    entry_points_ = {};
    return false;
  }
}

bool CapsDBDll::BindEntryPoints(DllFile* module_file, bool with_update_ext_psz) {
  if (!module_file || !module_file->Load()) return false;
  const HMODULE module = module_file->module();
  CapsDBEntryPoints& e = entry_points_;
  // The results are joined with &= and not &&, so the remaining lookups still run after a miss.
  bool found = Find(module, "CDB_CreateObject", e.CreateObject);
  found &= Find(module, "CDB_ReleaseObject", e.ReleaseObject);
  found &= Find(module, "CDB_GetExtendDLLFileNameList", e.GetExtendDLLFileNameList);
  found &= Find(module, "CDB_GetFeatureNameList", e.GetFeatureNameList);
  found &= Find(module, "CDB_GetOptionNameList", e.GetOptionNameList);
  found &= Find(module, "CDB_GetAttributeNameList", e.GetAttributeNameList);
  found &= Find(module, "CDB_GetItemCurrentValue", e.GetItemCurrentValue);
  found &= Find(module, "CDB_GetItem", e.GetItem);
  found &= Find(module, "CDB_GetDisplayString", e.GetDisplayString);
  found &= Find(module, "CDB_GetItemStaticInfo", e.GetItemStaticInfo);
  found &= Find(module, "CDB_GetDataItemList", e.GetDataItemList);
  found &= Find(module, "CDB_SetItemCurrentValue", e.SetItemCurrentValue);
  // The result is not counted, so a module without this call still binds and the pointer stays
  // null.
  Find(module, "CDB_SetMultiItemCurrentValue", e.SetMultiItemCurrentValue);
  found &= Find(module, "CDB_ResetItemCurrentValue", e.ResetItemCurrentValue);
  Find(module, "CDB_ResetMultiItemCurrentValue", e.ResetMultiItemCurrentValue);
  found &= Find(module, "CDB_DoUpdateNow", e.DoUpdateNow);
  found &= Find(module, "CDB_GetModelName", e.GetModelName);
  found &= Find(module, "CDB_ReleaseList", e.ReleaseList);
  found &= Find(module, "CDB_ReleaseStream", e.ReleaseStream);
  if (with_update_ext_psz) found &= Find(module, "CDB_UpdateExtPSZ", e.UpdateExtPSZ);
  return found;
}

CapsDBDll* CapsDBBinder::Create(HMODULE configuration_module) {
  if (!configuration_module) return nullptr;
  try {
    std::unique_ptr<CapsDBBinder> binding(new (std::nothrow) CapsDBBinder(configuration_module));
    if (!binding) throw std::bad_alloc();
    return binding->Load() ? binding.release() : nullptr;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return nullptr;
  }
}

// With false, a module lacking CDB_UpdateExtPSZ still binds, and that pointer stays null.
bool CapsDBBinder::Bind(DllFile* module_file) { return BindEntryPoints(module_file, false); }

}  // namespace faxapi
