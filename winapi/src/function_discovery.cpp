// Function Discovery over the devices of function_discovery_store.h: the discovery object, its
// collection queries, the collections, the function instances and their property stores. Each
// object counts its references and deletes itself at the last Release.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "function_discovery_store.h"
#include "machine.h"

namespace winapi_internal::function_discovery {
namespace {
namespace fs = std::filesystem;

// Counts the objects alive in this process: the Object constructor adds one and its destructor
// takes one away, whatever the interface. It is atomic because objects may be made and released on
// different threads; LiveObjects reads it.
std::atomic<int> live_objects{0};

// AddDevice and ListDevices both take the path from here, so the writer and the reader stay on the
// same file.
fs::path DevicesFile() { return MachineFolder() / "function_discovery" / "devices.json"; }

// The reference count and IUnknown of an object implementing Interface (which answers to
// IUnknown and, when it has one, to its own identifier).
template <typename Interface>
class Object : public Interface {
 public:
  // Keeps the pointer, not a copy, so own_iid must outlive the object. Left null, QueryInterface
  // answers to IUnknown alone, as for the stores, instances, collections and queries below;
  // Discovery passes its own identifier.
  explicit Object(const IID* own_iid = nullptr) : own_iid_(own_iid) { ++live_objects; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || (own_iid_ && IsEqualGUID(riid, *own_iid_))) {
      // The pointer handed out counts as a reference of its own, which the caller must release.
      this->AddRef();
      *ppvObject = static_cast<Interface*>(this);
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The count is kept in a local because after delete this no member may be read. Taking the
    // result of the atomic decrement also means that exactly one thread sees 0 and deletes, even
    // when two release at once.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Virtual, so that the delete in Release also destroys the members of the derived class, such as
  // a collection's devices.
  virtual ~Object() { --live_objects; }

 private:
  const IID* own_iid_;
  // Starts at 1, so Hand and CreateFunctionDiscovery pass the new object on without an AddRef.
  std::atomic<ULONG> references_{1};
};

// The new object with one reference, for the caller.
template <typename T, typename Interface, typename... Args>
HRESULT Hand(Interface** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) T(std::forward<Args>(args)...);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Copies text into memory from CoTaskMemAlloc, which the receiver frees with CoTaskMemFree or,
// inside a PROPVARIANT, with PropVariantClear. One extra unit holds the terminator: 3 units of
// text take 4 * 2 = 8 bytes. Gives null when the allocation fails.
LPWSTR TaskText(const std::u16string& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy) {
    std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    copy[text.size()] = 0;
  }
  return copy;
}

// Serves a fixed list of properties by index or by key. The store owns its copy, so it stays
// usable after the instance that opened it is released.
class PropertyStore final : public Object<IPropertyStore> {
 public:
  explicit PropertyStore(std::vector<Property> properties) : properties_(std::move(properties)) {}

  HRESULT GetCount(DWORD* cProps) override {
    if (!cProps) return E_POINTER;
    *cProps = static_cast<DWORD>(properties_.size());
    return S_OK;
  }
  HRESULT GetAt(DWORD iProp, PROPERTYKEY* pkey) override {
    if (!pkey) return E_POINTER;
    if (iProp >= properties_.size()) return E_INVALIDARG;
    *pkey = properties_[iProp].key;
    return S_OK;
  }
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override {
    if (!pv) return E_POINTER;
    // Sets the value to VT_EMPTY first, so the output is valid on each way out below. Whatever pv
    // held before is overwritten, not freed.
    PropVariantInit(pv);
    for (const Property& property : properties_) {
      // The first property with the key wins; a later duplicate can be reached through GetAt and
      // GetCount only as a key, not as a value.
      if (!IsEqualPropertyKey(property.key, key)) continue;
      if (property.type == VT_UI4) {
        pv->vt = VT_UI4;
        pv->ulVal = property.number;
      } else {
        // The type is set only once the text is there, so on E_OUTOFMEMORY the caller still holds
        // VT_EMPTY and may clear it as usual.
        pv->pwszVal = TaskText(property.text);
        if (!pv->pwszVal) return E_OUTOFMEMORY;
        pv->vt = VT_LPWSTR;
      }
      return S_OK;
    }
    // A key that the device lacks is no error: the caller gets S_OK with VT_EMPTY and must look at
    // vt to tell.
    return S_OK;
  }

 private:
  std::vector<Property> properties_;
};

class Instance final : public Object<IFunctionInstance> {
 public:
  explicit Instance(Device device) : device_(std::move(device)) {}

  HRESULT OpenPropertyStore(DWORD dwStgAccess, IPropertyStore** ppIPropertyStore) override {
    if (!ppIPropertyStore) return E_POINTER;
    *ppIPropertyStore = nullptr;
    // The store has no way to write, so only exactly STGM_READ is accepted; read-write or any
    // added flag is refused.
    if (dwStgAccess != STGM_READ) return STG_E_ACCESSDENIED;
    return Hand<PropertyStore>(ppIPropertyStore, device_.properties);
  }

 private:
  Device device_;
};

// A snapshot of the devices one Execute found; devices added later do not appear in it. Item makes
// a new Instance with its own copy each time, so asking twice for one index gives two separate
// objects.
class Collection final : public Object<IFunctionInstanceCollection> {
 public:
  explicit Collection(std::vector<Device> devices) : devices_(std::move(devices)) {}

  HRESULT GetCount(DWORD* pdwCount) override {
    if (!pdwCount) return E_POINTER;
    *pdwCount = static_cast<DWORD>(devices_.size());
    return S_OK;
  }
  HRESULT Item(DWORD dwIndex, IFunctionInstance** ppIFunctionInstance) override {
    if (!ppIFunctionInstance) return E_POINTER;
    *ppIFunctionInstance = nullptr;
    if (dwIndex >= devices_.size()) return E_INVALIDARG;
    return Hand<Instance>(ppIFunctionInstance, devices_[dwIndex]);
  }

 private:
  std::vector<Device> devices_;
};

// Holds the filter only. Each Execute reads the device file again through ListDevices, so one
// query can be run repeatedly and picks up devices added in between. No match gives an empty
// collection with S_OK, not an error.
class CollectionQuery final : public Object<IFunctionInstanceCollectionQuery> {
 public:
  CollectionQuery(std::u16string category, std::optional<std::u16string> subcategory,
                  bool include_all)
      : category_(std::move(category)),
        subcategory_(std::move(subcategory)),
        include_all_(include_all) {}

  HRESULT Execute(IFunctionInstanceCollection** ppIFunctionInstanceCollection) override {
    if (!ppIFunctionInstanceCollection) return E_POINTER;
    *ppIFunctionInstanceCollection = nullptr;
    std::vector<Device> found;
    for (Device& device : ListDevices()) {
      // Moving out is fine here: the list is a temporary of this loop, and a device is not looked
      // at again after it matched.
      if (Matches(device)) found.push_back(std::move(device));
    }
    return Hand<Collection>(ppIFunctionInstanceCollection, std::move(found));
  }

 private:
  // In the category; with a subcategory, in it (or, including all, in one below it).
  bool Matches(const Device& device) const {
    if (!NamesEqual(device.category, category_)) return false;
    if (!subcategory_) return true;
    if (NamesEqual(device.subcategory, *subcategory_)) return true;
    // The closing backslash keeps the prefix to whole path parts: for the subcategory "Ab", "AB\c"
    // is below it but "Abc" is not. Both sides are upper-cased, so case does not matter.
    const std::u16string below = UpperName(*subcategory_) + u"\\";
    return include_all_ && UpperName(device.subcategory).starts_with(below);
  }

  std::u16string category_;
  std::optional<std::u16string> subcategory_;
  bool include_all_;
};

class Discovery final : public Object<IFunctionDiscovery> {
 public:
  Discovery() : Object(&IID_IFunctionDiscovery) {}

  HRESULT CreateInstanceCollectionQuery(
      LPCWSTR pszCategory, LPCWSTR pszSubCategory, BOOL fIncludeAllSubCategories,
      IFunctionDiscoveryNotification* pIFunctionDiscoveryNotification, FDQUERYCONTEXT*,
      IFunctionInstanceCollectionQuery** ppIFunctionInstanceCollectionQuery) override {
    if (!ppIFunctionInstanceCollectionQuery) return E_POINTER;
    *ppIFunctionInstanceCollectionQuery = nullptr;
    // Must come before the string is built below, since constructing a std::u16string from a null
    // pointer is undefined.
    if (!pszCategory) return E_INVALIDARG;
    // Queries run only when Execute is called and nothing reports changes, so a caller asking for
    // notifications is told so instead of waiting for them.
    if (pIFunctionDiscoveryNotification) return E_NOTIMPL;
    // A null subcategory stays nullopt, which Matches takes as no restriction; an empty string is
    // a real value, compared with the device's subcategory. The strings are copied, so the
    // caller's buffers need not outlive this call.
    std::optional<std::u16string> subcategory;
    if (pszSubCategory) subcategory = pszSubCategory;
    return Hand<CollectionQuery>(ppIFunctionInstanceCollectionQuery, std::u16string(pszCategory),
                                 std::move(subcategory), fIncludeAllSubCategories != FALSE);
  }
};

// A missing member or one that is not a string gives an empty text. value must be an object, which
// ListDevices checks before calling.
std::u16string Text(const Json::Value& value, const char* member) {
  const Json::Value& text = value[member];
  return text.isString() ? FromUtf8(text.asString()) : std::u16string();
}

// The counterpart of PropertyFromJson; change both together. Every type but VT_UI4 is written as
// text, yet reading takes only VT_LPWSTR and VT_UI4, so a property of another type would not come
// back.
Json::Value PropertyJson(const Property& property) {
  Json::Value json(Json::objectValue);
  json["fmtid"] = FormatGuid(property.key.fmtid);
  json["pid"] = property.key.pid;
  json["vt"] = property.type;
  if (property.type == VT_UI4) {
    json["value"] = property.number;
  } else {
    json["value"] = ToUtf8(property.text);
  }
  return json;
}

std::optional<Property> PropertyFromJson(const Json::Value& json) {
  // The object test comes first because looking up members by name needs an object.
  if (!json.isObject() || !json["pid"].isUInt() || !json["vt"].isUInt()) return std::nullopt;
  const auto fmtid = ParseGuid(json["fmtid"].isString() ? json["fmtid"].asString() : "");
  if (!fmtid) return std::nullopt;
  Property property;
  property.key = {*fmtid, json["pid"].asUInt()};
  property.type = static_cast<VARTYPE>(json["vt"].asUInt());
  // The value must fit the declared type: vt of VT_UI4 with a string value, for instance, falls
  // through to nullopt.
  if (property.type == VT_UI4 && json["value"].isUInt()) {
    property.number = json["value"].asUInt();
  } else if (property.type == VT_LPWSTR && json["value"].isString()) {
    property.text = FromUtf8(json["value"].asString());
  } else {
    return std::nullopt;
  }
  return property;
}

}  // namespace

IUnknown* CreateFunctionDiscovery() {
  return static_cast<IFunctionDiscovery*>(new (std::nothrow) Discovery);
}

int LiveObjects() { return live_objects.load(); }

std::string FormatGuid(const GUID& guid) {
  // The text takes 38 characters, braces and dashes included, plus the terminator: 39 of the 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::optional<GUID> ParseGuid(std::string_view text) {
  // Hexadecimal digit positions of the 16 bytes inside "{8-4-4-4-12}".
  static constexpr int kBytePositions[16] = {1,  3,  5,  7,  10, 12, 15, 17,
                                             20, 22, 25, 27, 29, 31, 33, 35};
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return std::nullopt;
  }
  // The value of a hexadecimal digit, or -1 for any other character, so a dash or brace in a
  // digit's place makes the parse fail.
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  BYTE bytes[16];
  for (int i = 0; i < 16; ++i) {
    const int high = digit(text[kBytePositions[i]]);
    const int low = digit(text[kBytePositions[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<BYTE>(high << 4 | low);
  }
  GUID guid{};
  // The text writes the numbers with the highest byte first, so they are put together by shifts,
  // independent of the machine's byte order: "01020304" gives 0x01020304. The casts keep a first
  // byte of 0x80 or more from being shifted into the sign bit of an int.
  guid.Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
               static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
  // The last eight bytes are a plain array in the GUID and keep the order of the text.
  std::memcpy(guid.Data4, bytes + 8, 8);
  return guid;
}

bool AddDevice(const Device& device) {
  return UpdateJsonFile(DevicesFile(), [&](Json::Value& root) {
    // Absent or unusable content is replaced by an empty object, and likewise "devices" by an
    // empty array below, so the first device can be added without preparing the file.
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    Json::Value entry(Json::objectValue);
    entry["category"] = ToUtf8(device.category);
    entry["subcategory"] = ToUtf8(device.subcategory);
    Json::Value& properties = entry["properties"] = Json::Value(Json::arrayValue);
    for (const Property& property : device.properties) properties.append(PropertyJson(property));
    Json::Value& devices = root["devices"];
    if (!devices.isArray()) devices = Json::Value(Json::arrayValue);
    // Copies entry, so its properties, filled through a reference into it, must be complete by
    // now. Nothing checks for duplicates: adding the same device twice lists it twice.
    devices.append(entry);
  });
}

std::vector<Device> ListDevices() {
  std::vector<Device> devices;
  const auto root = ReadJsonFileShared(DevicesFile());
  // A file that cannot be read or has another shape counts as having no devices; callers get an
  // empty list, not an error.
  if (!root || !root->isObject() || !(*root)["devices"].isArray()) return devices;
  for (const Json::Value& entry : (*root)["devices"]) {
    if (!entry.isObject()) continue;
    Device device;
    device.category = Text(entry, "category");
    device.subcategory = Text(entry, "subcategory");
    for (const Json::Value& json : entry["properties"]) {
      // A malformed property is left out alone; its device and the other properties are still
      // listed.
      if (auto property = PropertyFromJson(json)) device.properties.push_back(std::move(*property));
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

}  // namespace winapi_internal::function_discovery
