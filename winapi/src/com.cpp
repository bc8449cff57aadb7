// The component object model's apartment calls, class creation, task memory and property values.
#include <windows.h>

#include <cstdlib>

#include "function_discovery_store.h"

namespace {

// The calling thread's apartment: its model and how many initialisations it still owes.
struct Apartment {
  int initialisations = 0;
  DWORD model = COINIT_MULTITHREADED;
};
thread_local Apartment apartment;

}  // namespace

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
  const DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  if (apartment.initialisations == 0) {
    apartment.model = model;
    apartment.initialisations = 1;
    return S_OK;
  }
  if (apartment.model != model) return RPC_E_CHANGED_MODE;
  ++apartment.initialisations;
  return S_FALSE;
}

void WINAPI CoUninitialize() {
  if (apartment.initialisations > 0) --apartment.initialisations;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext,
                                REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (apartment.initialisations == 0) return CO_E_NOTINITIALIZED;
  // The one class of this machine is an in-process server.
  if (!IsEqualGUID(rclsid, CLSID_FunctionDiscovery) || !(dwClsContext & CLSCTX_INPROC_SERVER)) {
    return REGDB_E_CLASSNOTREG;
  }
  if (pUnkOuter) return CLASS_E_NOAGGREGATION;
  IUnknown* object = winapi_internal::function_discovery::CreateFunctionDiscovery();
  if (!object) return E_OUTOFMEMORY;
  const HRESULT result = object->QueryInterface(riid, ppv);
  object->Release();
  return result;
}

LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }

HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar) {
  if (!pvar) return S_OK;
  switch (pvar->vt) {
    case VT_EMPTY:
    case VT_UI4:
      break;
    case VT_LPWSTR:
      CoTaskMemFree(pvar->pwszVal);
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  PropVariantInit(pvar);
  return S_OK;
}
