// The devices that Function Discovery finds on this machine, kept in
// function_discovery/devices.json: {"devices": [{"category", "subcategory", "properties":
// [{"fmtid": "{...}", "pid", "vt", "value"}]}]}, in the order they were added. A property's value
// is a text for VT_LPWSTR and a number for VT_UI4; properties keep their order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winapi_internal::function_discovery {

inline constexpr char16_t kDevicesCategory[] = u"Layered\\Microsoft.Base.Devices";

struct Property {
  PROPERTYKEY key{};
  VARTYPE type = VT_LPWSTR;  // VT_LPWSTR or VT_UI4
  std::u16string text;
  std::uint32_t number = 0;
};

struct Device {
  std::u16string category = kDevicesCategory;
  std::u16string subcategory;  // empty: directly in the category
  std::vector<Property> properties;
};

bool AddDevice(const Device& device);
std::vector<Device> ListDevices();

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal; parsing takes either case.
std::string FormatGuid(const GUID& guid);
std::optional<GUID> ParseGuid(std::string_view text);

// A new Function Discovery object with one reference (CoCreateInstance's class); null when memory
// is short.
IUnknown* CreateFunctionDiscovery();

// The objects of this process's Function Discovery calls that are not released yet.
int LiveObjects();

}  // namespace winapi_internal::function_discovery
