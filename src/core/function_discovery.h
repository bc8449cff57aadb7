// Function Discovery as the Windows build declares it: the four interfaces in their vtable
// order (mingw-w64's header puts IFunctionInstance::QueryService in the wrong slot), with the
// class, interface and property keys the system uses. Included by core/platform.h only.
#pragma once

#ifdef _WIN32

struct IFunctionDiscoveryNotification;
struct IFunctionInstanceQuery;

using FDQUERYCONTEXT = ULONGLONG;

// The interfaces' enumerations (PropertyConstraint, SystemVisibilityFlags), passed as int.
using FunctionDiscoveryEnum = int;

struct IFunctionInstance : IUnknown {
  // IServiceProvider's one method comes first.
  virtual HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetID(PWSTR* identity) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProviderInstanceID(PWSTR* provider_identity) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCategory(PWSTR* category, PWSTR* subcategory) = 0;
};

struct IFunctionInstanceCollection : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE Get(PCWSTR identity, DWORD* index,
                                        IFunctionInstance** instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE Item(DWORD index, IFunctionInstance** instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE Add(IFunctionInstance* instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(DWORD index, IFunctionInstance** instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(DWORD index) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAll() = 0;
};

struct IFunctionInstanceCollectionQuery : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE AddQueryConstraint(PCWSTR name, PCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddPropertyConstraint(REFPROPERTYKEY key,
                                                          const PROPVARIANT* value,
                                                          FunctionDiscoveryEnum constraint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Execute(IFunctionInstanceCollection** collection) = 0;
};

struct IFunctionDiscovery : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  GetInstanceCollection(PCWSTR category, PCWSTR subcategory, BOOL include_all_subcategories,
                        IFunctionInstanceCollection** collection) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInstance(PCWSTR identity, IFunctionInstance** instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstanceCollectionQuery(
      PCWSTR category, PCWSTR subcategory, BOOL include_all_subcategories,
      IFunctionDiscoveryNotification* notification, FDQUERYCONTEXT* context,
      IFunctionInstanceCollectionQuery** query) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateInstanceQuery(PCWSTR identity, IFunctionDiscoveryNotification* notification,
                      FDQUERYCONTEXT* context, IFunctionInstanceQuery** query) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(PCWSTR subcategory, PCWSTR provider_identity,
                                                   PCWSTR identity,
                                                   IFunctionInstance** instance) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveInstance(FunctionDiscoveryEnum visibility,
                                                   PCWSTR subcategory, PCWSTR provider_identity,
                                                   PCWSTR identity) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddInstance(FunctionDiscoveryEnum visibility,
                                                PCWSTR subcategory, PCWSTR provider_identity,
                                                PCWSTR identity, IFunctionInstance** instance) = 0;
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

#endif
