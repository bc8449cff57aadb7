/*
 * Tests the counting of COM initialisations, the function discovery objects that serve a machine's
 * devices, the clearing of PROPVARIANTs and the devices the machine tool refuses. The fixture
 * initialises COM for each of its tests, AddDevice records devices by running the tool, and Query
 * goes from the discovery object through a query to a collection. References handed out must be
 * released by whoever receives them: TearDown expects no live objects, so a forgotten Release
 * fails the test.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "function_discovery_store.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

namespace discovery = winapi_internal::function_discovery;
using faxapi::testing::RunMachineTool;
using faxapi::testing::ScopedMachine;

// Names no class, interface or predefined property, so it serves as the unknown class, the unknown
// interface and the format of a custom property key.
constexpr GUID kOtherFormat = {
    0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(ComApartment, InitialisationsCountPerThreadAndModel) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // S_FALSE is a success and needs its own CoUninitialize. The refused change of model below does
  // not count, so three calls are matched by two.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  CoUninitialize();
  CoUninitialize();
  // Both successful initialisations were matched: the thread may take the other model now.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(ComApartment, ClassCreationFailures) {
  // Starts as non-null, so the null seen later proves that a failed creation clears its output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL, IID_IFunctionDiscovery,
                             &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(CoCreateInstance(kOtherFormat, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
            REGDB_E_CLASSNOTREG);
  // The outer object is no real IUnknown; aggregation has to be refused on the pointer being
  // non-null, before anything is called through it.
  EXPECT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, reinterpret_cast<IUnknown*>(&object),
                             CLSCTX_ALL, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL, kOtherFormat, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // The refusals, the one for an unknown interface included, must leave no half-made object
  // behind.
  EXPECT_EQ(discovery::LiveObjects(), 0);
  CoUninitialize();
}

// Devices added with the machine tool, found through a collection query; every object handed
// out is gone after its last release.
class FunctionDiscovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK); }
  void TearDown() override {
    CoUninitialize();
    EXPECT_EQ(discovery::LiveObjects(), 0);
  }

  // The assertion ends this helper and not the test that called it; the failure is still recorded.
  void AddDevice(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"add-device", machine_.folder().string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(RunMachineTool(arguments), 0);
  }

  // The instances of the category, by the query the system makes.
  IFunctionInstanceCollection* Query(const char16_t* category, const char16_t* subcategory) {
    IFunctionDiscovery* fd = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_ALL, IID_IFunctionDiscovery,
                               reinterpret_cast<void**>(&fd)),
              S_OK);
    if (!fd) return nullptr;
    IFunctionInstanceCollectionQuery* query = nullptr;
    EXPECT_EQ(
        fd->CreateInstanceCollectionQuery(category, subcategory, TRUE, nullptr, nullptr, &query),
        S_OK);
    // Released before the query runs, so the query must keep whatever it needs by itself.
    fd->Release();
    IFunctionInstanceCollection* collection = nullptr;
    if (query) {
      EXPECT_EQ(query->Execute(&collection), S_OK);
      query->Release();
    }
    return collection;
  }

  ScopedMachine machine_;
};

TEST_F(FunctionDiscovery, PropertiesInTheOrderGivenWithTheirTypes) {
  // The options' order becomes the order of the property indexes. The last one reads as format,
  // property id 7 and value 42.
  AddDevice({"--global-identity", "urn:uuid:1", "--ip-address", "10.1.2.3", "--property-ui4",
             discovery::FormatGuid(kOtherFormat) + ",7=42"});
  // Must stay out of the count below. The first device names no category and is still found under
  // the one queried, here written in lower case.
  AddDevice({"--category", "Provider\\Other", "--ip-address", "10.9.9.9"});
  IFunctionInstanceCollection* devices = Query(u"layered\\microsoft.base.devices", nullptr);
  ASSERT_NE(devices, nullptr);
  DWORD count = 0;
  ASSERT_EQ(devices->GetCount(&count), S_OK);
  ASSERT_EQ(count, 1u);
  IFunctionInstance* instance = nullptr;
  // Indexes start at 0, so with one device 1 is already out of range.
  EXPECT_EQ(devices->Item(1, &instance), E_INVALIDARG);
  ASSERT_EQ(devices->Item(0, &instance), S_OK);
  devices->Release();  // the instance keeps what it needs

  IPropertyStore* store = nullptr;
  EXPECT_EQ(instance->OpenPropertyStore(STGM_READWRITE, &store), STG_E_ACCESSDENIED);
  ASSERT_EQ(instance->OpenPropertyStore(STGM_READ, &store), S_OK);
  instance->Release();
  ASSERT_EQ(store->GetCount(&count), S_OK);
  ASSERT_EQ(count, 3u);
  PROPERTYKEY keys[3];
  for (DWORD i = 0; i < 3; ++i) ASSERT_EQ(store->GetAt(i, &keys[i]), S_OK);
  EXPECT_EQ(store->GetAt(3, &keys[0]), E_INVALIDARG);
  EXPECT_TRUE(IsEqualPropertyKey(keys[0], PKEY_PNPX_GlobalIdentity));
  EXPECT_TRUE(IsEqualPropertyKey(keys[1], PKEY_PNPX_IpAddress));
  EXPECT_TRUE(IsEqualPropertyKey(keys[2], PROPERTYKEY{kOtherFormat, 7}));

  PROPVARIANT value;
  ASSERT_EQ(store->GetValue(PKEY_PNPX_IpAddress, &value), S_OK);
  ASSERT_EQ(value.vt, VT_LPWSTR);
  EXPECT_EQ(std::u16string(value.pwszVal), u"10.1.2.3");
  // Frees the string and resets the type, so the same variable can take the next value without a
  // leak.
  EXPECT_EQ(PropVariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  ASSERT_EQ(store->GetValue(keys[2], &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 42u);
  // A property the device lacks is a success with VT_EMPTY, so callers must look at the type and
  // not just at the result.
  ASSERT_EQ(store->GetValue(PKEY_PNPX_ServiceAddress, &value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
  // The instance and the collection were released earlier; zero shows that this was the last
  // reference to the store.
  EXPECT_EQ(store->Release(), 0u);
}

TEST_F(FunctionDiscovery, SubcategoriesAndReferences) {
  AddDevice({"--subcategory", "Printers", "--ip-address", "1"});
  AddDevice({"--subcategory", "Printers\\Fax", "--ip-address", "2"});
  AddDevice({"--ip-address", "3"});
  // A null subcategory takes all three devices. "printers" ignores case and also takes
  // "Printers\\Fax" below it, giving 2, while the longer name gives 1.
  const auto count_of = [&](const char16_t* subcategory) {
    IFunctionInstanceCollection* devices = Query(u"Layered\\Microsoft.Base.Devices", subcategory);
    DWORD count = 0;
    if (devices) {
      devices->GetCount(&count);
      devices->Release();
    }
    return count;
  };
  EXPECT_EQ(count_of(nullptr), 3u);
  EXPECT_EQ(count_of(u"printers"), 2u);
  EXPECT_EQ(count_of(u"Printers\\Fax"), 1u);
  EXPECT_EQ(count_of(u"Scanners"), 0u);

  IFunctionDiscovery* fd = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FunctionDiscovery, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&fd)),
            S_OK);
  EXPECT_EQ(fd->AddRef(), 2u);
  EXPECT_EQ(fd->Release(), 1u);
  IFunctionInstanceCollectionQuery* query = reinterpret_cast<IFunctionInstanceCollectionQuery*>(1);
  EXPECT_EQ(fd->CreateInstanceCollectionQuery(nullptr, nullptr, TRUE, nullptr, nullptr, &query),
            E_INVALIDARG);
  EXPECT_EQ(query, nullptr);
  EXPECT_EQ(fd->Release(), 0u);
}

TEST(PropVariant, ClearKnowsItsTypes) {
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = 0x1F00;  // no type of this machine
  EXPECT_EQ(PropVariantClear(&value), DISP_E_BADVARTYPE);
  // An unknown type is left as it was, not reset to VT_EMPTY.
  EXPECT_EQ(value.vt, 0x1F00);
  EXPECT_EQ(PropVariantClear(nullptr), S_OK);
}

TEST(MachineTool, AddDeviceRefusesBadProperties) {
  ScopedMachine machine;
  const std::string dir = machine.folder().string();
  // A malformed format, a property with neither key nor value and an empty category each fail the
  // tool, and the empty list afterwards shows that nothing was recorded on the way.
  EXPECT_NE(RunMachineTool({"add-device", dir, "--property", "{nope},1=x"}), 0);
  EXPECT_NE(RunMachineTool({"add-device", dir, "--property", "x"}), 0);
  EXPECT_NE(RunMachineTool({"add-device", dir, "--category", ""}), 0);
  EXPECT_TRUE(discovery::ListDevices().empty());
}

}  // namespace
