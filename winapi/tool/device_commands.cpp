// add-device: a device that Function Discovery finds, with its properties (a web-services
// printer has its global identity, the device identifier of its port, and its addresses).
#include <windows.h>

#include "function_discovery_store.h"
#include "machine.h"
#include "tool.h"

namespace faxapi_machine {
namespace {
namespace discovery = winapi_internal::function_discovery;
using winapi_internal::FromUtf8;

// "{FMTID},PID=VALUE": the key and the value's text.
std::pair<PROPERTYKEY, std::string> ParseProperty(const std::string& text,
                                                  const std::string& option) {
  const auto comma = text.find(',');
  const auto equals = text.find('=');
  if (comma == std::string::npos || equals == std::string::npos || equals < comma) {
    throw UsageError(option + " \"" + text + "\" is not {FMTID},PID=VALUE");
  }
  const auto fmtid = discovery::ParseGuid(text.substr(0, comma));
  if (!fmtid) throw UsageError(option + " \"" + text + "\": the format identifier is not a GUID");
  const PROPERTYKEY key{*fmtid, ParseNumber(text.substr(comma + 1, equals - comma - 1), option)};
  return {key, text.substr(equals + 1)};
}

discovery::Property TextProperty(const PROPERTYKEY& key, const std::string& text) {
  discovery::Property property;
  property.key = key;
  property.type = VT_LPWSTR;
  property.text = FromUtf8(text);
  return property;
}

}  // namespace

int AddDeviceCommand(Arguments& args) {
  discovery::Device device;
  if (auto category = args.Option("--category")) device.category = FromUtf8(*category);
  if (auto subcategory = args.Option("--subcategory")) device.subcategory = FromUtf8(*subcategory);
  const struct {
    const char* option;
    const PROPERTYKEY& key;
  } named[] = {
      {"--global-identity", PKEY_PNPX_GlobalIdentity},
      {"--service-address", PKEY_PNPX_ServiceAddress},
      {"--ip-address", PKEY_PNPX_IpAddress},
  };
  for (const auto& [option, key] : named) {
    if (auto text = args.Option(option)) device.properties.push_back(TextProperty(key, *text));
  }
  for (const std::string& text : args.Options("--property")) {
    const auto [key, value] = ParseProperty(text, "--property");
    device.properties.push_back(TextProperty(key, value));
  }
  for (const std::string& text : args.Options("--property-ui4")) {
    const auto [key, value] = ParseProperty(text, "--property-ui4");
    discovery::Property property;
    property.key = key;
    property.type = VT_UI4;
    property.number = ParseNumber(value, "--property-ui4");
    device.properties.push_back(property);
  }
  const std::string dir = args.Take("DIR");
  args.Finish();
  if (device.category.empty()) throw UsageError("--category is empty");
  UseMachine(dir);
  if (!discovery::AddDevice(device)) throw std::runtime_error("cannot write the devices");
  return 0;
}

}  // namespace faxapi_machine
