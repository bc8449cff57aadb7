// The sample capabilities module's description of a printer model: its settings items with
// their kinds, limits, defaults, allowed values and display strings.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform.h"

namespace sample_capsdb {

enum class Kind { kRange, kString };

struct ItemSpec {
  faxapi::WString name;
  Kind kind = Kind::kString;
  // Range: the limits scaled by 10^decimals. String: the limits of the length.
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::uint32_t decimals = 0;
  std::optional<faxapi::WString> default_value;
  std::vector<faxapi::WString> allowed;  // empty: any value within the limits
  bool device = false;                   // the printer data may hold the device's value
  // "" holds the item's label; any other key the text of that value.
  std::map<faxapi::WString, faxapi::WString, std::less<>> display;

  // Whether the value fits the kind, the limits and the allowed values.
  bool Accepts(faxapi::WStringView value) const;
};

struct ModelSpec {
  faxapi::WString name;
  std::map<faxapi::WString, ItemSpec, std::less<>> items;  // by name: name lists come in this order
  std::vector<faxapi::WString> extend_dlls;
};

// The model of that name in the description; an empty name means its "default_model". Answers
// nothing for an unknown model or a faulty description, and says why in error.
std::optional<ModelSpec> LoadModel(const Json::Value& description, faxapi::WStringView model,
                                   std::string& error);

std::string ToUtf8(faxapi::WStringView text);
// Answers nothing for bytes that are not UTF-8.
std::optional<faxapi::WString> FromUtf8(std::string_view text);

}  // namespace sample_capsdb
