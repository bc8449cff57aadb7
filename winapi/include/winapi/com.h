// The component object model as far as the system uses it: HRESULTs, GUIDs, IUnknown, the
// apartment calls, task memory, property keys and values, and the property store.
#pragma once

#include "winapi/windef.h"

// S_OK, S_FALSE, E_FAIL, SUCCEEDED and FAILED come with windef.h.

#define E_NOTIMPL static_cast<HRESULT>(0x80004001L)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002L)
#define E_POINTER static_cast<HRESULT>(0x80004003L)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000EL)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057L)
#define STG_E_ACCESSDENIED static_cast<HRESULT>(0x80030005L)
#define RPC_E_CHANGED_MODE static_cast<HRESULT>(0x80010106L)
#define CO_E_NOTINITIALIZED static_cast<HRESULT>(0x800401F0L)
#define CLASS_E_NOAGGREGATION static_cast<HRESULT>(0x80040110L)
#define REGDB_E_CLASSNOTREG static_cast<HRESULT>(0x80040154L)
#define DISP_E_BADVARTYPE static_cast<HRESULT>(0x80020008L)

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects go through Release
};

#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_ALL \
  (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// The calling thread's apartment: S_OK the first time, S_FALSE when it is in that model already
// (each needs a CoUninitialize), RPC_E_CHANGED_MODE when it is in the other model (none needed).
WINAPI_EXPORT HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINAPI_EXPORT void WINAPI CoUninitialize();
// CO_E_NOTINITIALIZED outside an apartment, REGDB_E_CLASSNOTREG for an unknown class,
// CLASS_E_NOAGGREGATION with an outer object, E_NOINTERFACE for an interface the class lacks.
WINAPI_EXPORT HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter,
                                              DWORD dwClsContext, REFIID riid, LPVOID* ppv);

WINAPI_EXPORT LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
WINAPI_EXPORT void WINAPI CoTaskMemFree(LPVOID pv);

// Property values: only the types the system reads.
using VARTYPE = USHORT;
#define VT_EMPTY 0
#define VT_UI4 19
#define VT_LPWSTR 31

struct PROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    ULONG ulVal;
    LPWSTR pwszVal;  // task memory
    BYTE reserved[16];
  };
};
using REFPROPVARIANT = const PROPVARIANT&;

inline void PropVariantInit(PROPVARIANT* pvar) { *pvar = PROPVARIANT{}; }
// Frees what the value owns and makes it VT_EMPTY; DISP_E_BADVARTYPE, changing nothing, for a
// type this machine does not know.
WINAPI_EXPORT HRESULT WINAPI PropVariantClear(PROPVARIANT* pvar);

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

inline bool IsEqualPropertyKey(REFPROPERTYKEY a, REFPROPERTYKEY b) {
  return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

#define STGM_READ 0x00000000u
#define STGM_WRITE 0x00000001u
#define STGM_READWRITE 0x00000002u

struct IPropertyStore : IUnknown {
  virtual HRESULT GetCount(DWORD* cProps) = 0;
  // E_INVALIDARG past the last property.
  virtual HRESULT GetAt(DWORD iProp, PROPERTYKEY* pkey) = 0;
  // A copy for the caller to clear; VT_EMPTY and S_OK for a key the store does not hold.
  virtual HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) = 0;

 protected:
  ~IPropertyStore() = default;
};
