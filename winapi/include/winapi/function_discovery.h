// Function Discovery: the query for a category's function instances and their property stores,
// with the Plug and Play extension keys the system reads.
#pragma once

#include "winapi/com.h"

using FDQUERYCONTEXT = ULONGLONG;

// Asynchronous results; this machine answers queries synchronously only.
struct IFunctionDiscoveryNotification;

struct IFunctionInstance : IUnknown {
  // STGM_READ only: STG_E_ACCESSDENIED for write access.
  virtual HRESULT OpenPropertyStore(DWORD dwStgAccess, IPropertyStore** ppIPropertyStore) = 0;

 protected:
  ~IFunctionInstance() = default;
};

struct IFunctionInstanceCollection : IUnknown {
  virtual HRESULT GetCount(DWORD* pdwCount) = 0;
  // E_INVALIDARG past the last instance.
  virtual HRESULT Item(DWORD dwIndex, IFunctionInstance** ppIFunctionInstance) = 0;

 protected:
  ~IFunctionInstanceCollection() = default;
};

struct IFunctionInstanceCollectionQuery : IUnknown {
  // The instances of the query's category at the time of the call.
  virtual HRESULT Execute(IFunctionInstanceCollection** ppIFunctionInstanceCollection) = 0;

 protected:
  ~IFunctionInstanceCollectionQuery() = default;
};

struct IFunctionDiscovery : IUnknown {
  // A null subcategory asks for the whole category. A notification is not supported here
  // (E_NOTIMPL): the query then would run asynchronously.
  virtual HRESULT CreateInstanceCollectionQuery(
      LPCWSTR pszCategory, LPCWSTR pszSubCategory, BOOL fIncludeAllSubCategories,
      IFunctionDiscoveryNotification* pIFunctionDiscoveryNotification,
      FDQUERYCONTEXT* pfdqcQueryContext,
      IFunctionInstanceCollectionQuery** ppIFunctionInstanceCollectionQuery) = 0;

 protected:
  ~IFunctionDiscovery() = default;
};

inline constexpr CLSID CLSID_FunctionDiscovery = {
    0xC72BE2EC, 0x8E90, 0x452C, {0xB2, 0x9A, 0xAB, 0x8F, 0xF1, 0xC0, 0x71, 0xFC}};
inline constexpr IID IID_IFunctionDiscovery = {
    0x4DF99B70, 0xE148, 0x4432, {0xB0, 0x04, 0x4C, 0x9E, 0xEB, 0x53, 0x5A, 0x5E}};

// Plug and Play extension properties of a device.
inline constexpr GUID FMTID_PNPX = {
    0x656A3BB3, 0xECC0, 0x43FD, {0x84, 0x77, 0x4A, 0xE0, 0x40, 0x4A, 0x96, 0xCD}};
inline constexpr PROPERTYKEY PKEY_PNPX_GlobalIdentity = {FMTID_PNPX, 4096};
inline constexpr PROPERTYKEY PKEY_PNPX_IpAddress = {FMTID_PNPX, 12297};
inline constexpr PROPERTYKEY PKEY_PNPX_ServiceAddress = {FMTID_PNPX, 16384};
