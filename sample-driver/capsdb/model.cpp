/*
 * Turns the parsed JSON description into a ModelSpec and decides which values an item takes.
 * LoadModel picks the model, and MergeModel builds it from its deepest base upwards, reading each
 * item with ReadItem. ReadItem puts allowed values and the default through the same
 * ItemSpec::Accepts that later judges device values and settings, so a loaded model agrees with
 * its own limits. Failures travel up as false or an empty optional with a text in error. The two
 * converters stand between the UTF-8 of the JSON library and the UTF-16 of the entry points.
 */
#include "model.h"

#include <algorithm>
#include <set>

namespace sample_capsdb {
namespace {

constexpr std::uint32_t kMaxDecimals = 9;
constexpr int kMaxBaseDepth = 16;

bool IsDigit(WCHAR c) { return c >= WT('0') && c <= WT('9'); }

// A decimal number with at most `decimals` fraction digits, scaled by 10^decimals.
std::optional<std::int64_t> ParseScaled(faxapi::WStringView text, std::uint32_t decimals) {
  // With 2 decimals "1.5" goes 1, 15 and, padded by the last loop, 150. "1.505" has too many
  // fraction digits and is refused, as are ".5", "5." and "+5".
  std::size_t at = 0;
  // The sign is kept apart from the number, because the 0 in "-0.5" could not carry it.
  const bool negative = !text.empty() && text[0] == WT('-');
  if (negative) ++at;
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at, ++digits) {
    if (digits >= 12) return std::nullopt;
    value = value * 10 + (text[at] - WT('0'));
  }
  if (digits == 0) return std::nullopt;
  std::uint32_t fraction_digits = 0;
  if (at < text.size() && text[at] == WT('.')) {
    ++at;
    for (; at < text.size() && IsDigit(text[at]); ++at, ++fraction_digits) {
      if (fraction_digits >= decimals) return std::nullopt;
      value = value * 10 + (text[at] - WT('0'));
    }
    if (fraction_digits == 0) return std::nullopt;
  }
  // Anything left over, such as a unit or a space, makes the text no number.
  if (at != text.size()) return std::nullopt;
  for (; fraction_digits < decimals; ++fraction_digits) value *= 10;
  return negative ? -value : value;
}

bool ReadInt32(const Json::Value& value, std::int32_t& out) {
  if (!value.isInt()) return false;
  out = value.asInt();
  return true;
}

std::optional<faxapi::WString> ReadText(const Json::Value& value) {
  if (!value.isString()) return std::nullopt;
  return FromUtf8(value.asString());
}

bool ReadItem(const std::string& name, const Json::Value& source, ItemSpec& item,
              std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "item " + name + ": " + why;
    return false;
  };
  if (!source.isObject()) return fail("not an object");
  const auto wide_name = FromUtf8(name);
  if (!wide_name || wide_name->empty()) return fail("bad name");
  item.name = *wide_name;
  const std::string kind = source.get("kind", "").asString();
  if (kind == "range") {
    item.kind = Kind::kRange;
  } else if (kind == "string") {
    item.kind = Kind::kString;
  } else {
    return fail("kind must be \"range\" or \"string\"");
  }
  // A string of allowed values needs no stated maximum: it is the longest of them.
  const bool implied_maximum = item.kind == Kind::kString && !source["values"].empty();
  // A missing "min" leaves the default of ItemSpec. A missing "max" fails, since a null value is
  // not an integer, unless the allowed values imply it. For ranges both are scaled: with 2
  // decimals a "max" of 150 means 1.50.
  if ((source.isMember("min") && !ReadInt32(source["min"], item.minimum)) ||
      (!(implied_maximum && !source.isMember("max")) && !ReadInt32(source["max"], item.maximum))) {
    return fail("limits min and max must be integers");
  }
  if (source.isMember("decimals")) {
    if (item.kind != Kind::kRange || !source["decimals"].isUInt() ||
        source["decimals"].asUInt() > kMaxDecimals) {
      return fail("decimals only for ranges, at most 9");
    }
    item.decimals = source["decimals"].asUInt();
  }
  item.device = source.get("device", false).asBool();
  for (const auto& allowed : source["values"]) {
    auto text = ReadText(allowed);
    if (!text) return fail("allowed values must be texts");
    item.allowed.push_back(*text);
  }
  if (implied_maximum && !source.isMember("max")) {
    for (const auto& allowed : item.allowed) {
      // Lengths are in WCHARs, the same measure Accepts uses.
      item.maximum = std::max(item.maximum, static_cast<std::int32_t>(allowed.size()));
    }
  }
  if (item.minimum > item.maximum) return fail("min above max");
  // Accepts casts the limits to size_t, where a negative length would become a huge one. With the
  // check above, the maximum cannot be negative either.
  if (item.kind == Kind::kString && item.minimum < 0) return fail("negative length");
  const Json::Value& display = source["display"];
  // An absent "display" reads as null, which has no members, so the loop below does nothing.
  if (!display.isNull() && !display.isObject()) return fail("display must be an object");
  for (const auto& key : display.getMemberNames()) {
    auto wide_key = FromUtf8(key);
    auto text = ReadText(display[key]);
    if (!wide_key || !text) return fail("display strings must be texts");
    item.display[*wide_key] = *text;
  }
  // Allowed values must themselves fit the limits, so that one check decides every value.
  for (const auto& allowed : item.allowed) {
    ItemSpec limits_only = item;
    // Accepts would first look the value up in the very list it came from. Without the list only
    // the limits decide.
    limits_only.allowed.clear();
    if (!limits_only.Accepts(allowed)) return fail("allowed value outside the limits");
  }
  if (source.isMember("default")) {
    item.default_value = ReadText(source["default"]);
    // Comes after allowed and the limits are final, as the default must satisfy both.
    if (!item.default_value || !item.Accepts(*item.default_value)) return fail("bad default");
  }
  return true;
}

// Applies the base first and then this model's own entries to the same spec, so the nearer model
// wins. An item given again replaces the inherited one as a whole; its fields are not merged.
bool MergeModel(const Json::Value& models, const std::string& name, int depth, ModelSpec& model,
                std::string& error) {
  const Json::Value& source = models[name];
  if (!source.isObject()) {
    error = "unknown model " + name;
    return false;
  }
  if (source.isMember("base")) {
    // Also ends a circle of bases: when two models name each other, the depth grows to 16 and the
    // load fails instead of recursing on.
    if (depth >= kMaxBaseDepth) {
      error = "model " + name + ": bases nest too deep";
      return false;
    }
    if (!MergeModel(models, source["base"].asString(), depth + 1, model, error)) return false;
  }
  const Json::Value& items = source["items"];
  if (!items.isNull() && !items.isObject()) {
    error = "model " + name + ": items must be an object";
    return false;
  }
  for (const auto& item_name : items.getMemberNames()) {
    const auto wide_name = FromUtf8(item_name);
    if (!wide_name) {
      error = "model " + name + ": bad item name";
      return false;
    }
    if (items[item_name].isNull()) {  // a derived model without this item
      // A null entry removes the inherited item. Erasing one that no base has does nothing.
      model.items.erase(*wide_name);
      continue;
    }
    ItemSpec item;
    if (!ReadItem(item_name, items[item_name], item, error)) return false;
    model.items[item.name] = std::move(item);
  }
  if (source.isMember("extend_dlls")) {
    // The list replaces the inherited one instead of adding to it, so an empty array drops the
    // base's files.
    model.extend_dlls.clear();
    for (const auto& file : source["extend_dlls"]) {
      auto text = ReadText(file);
      if (!text) {
        error = "model " + name + ": extend_dlls must be texts";
        return false;
      }
      model.extend_dlls.push_back(*text);
    }
  }
  return true;
}

}  // namespace

bool ItemSpec::Accepts(faxapi::WStringView value) const {
  // An empty list means a free choice within the limits. Otherwise the text must match an entry
  // exactly: with "1.5" allowed, "1.50" is refused though the number is equal.
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    return false;
  }
  if (kind == Kind::kString) {
    return value.size() >= static_cast<std::size_t>(minimum) &&
           value.size() <= static_cast<std::size_t>(maximum);
  }
  // Compares scaled whole numbers, so no rounding is involved: with 2 decimals and a maximum of
  // 150, "1.5" passes and "1.51" becomes 151 and fails.
  const auto scaled = ParseScaled(value, decimals);
  return scaled && *scaled >= minimum && *scaled <= maximum;
}

std::optional<ModelSpec> LoadModel(const Json::Value& description, faxapi::WStringView model,
                                   std::string& error) {
  if (!description.isObject() || !description["models"].isObject()) {
    error = "the description needs a \"models\" object";
    return std::nullopt;
  }
  // An empty model name selects the description's "default_model".
  const std::string name =
      model.empty() ? description.get("default_model", "").asString() : ToUtf8(model);
  ModelSpec spec;
  if (name.empty() || !MergeModel(description["models"], name, 0, spec, error)) {
    // MergeModel leaves a text whenever it fails, so an empty one means that no name was there to
    // look up.
    if (error.empty()) error = "no default model";
    return std::nullopt;
  }
  // The name of the chosen model, also when its items come from a base.
  spec.name = *FromUtf8(name);
  return spec;
}

std::string ToUtf8(faxapi::WStringView text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<faxapi::WString> FromUtf8(std::string_view text) {
  faxapi::WString out;
  // Enough for the whole result, as UTF-8 never takes fewer bytes than UTF-16 takes units.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      // A run of ASCII bytes, widened at once.
      std::size_t end = i + 1;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<unsigned char>(text[k]);
      i = end;
      continue;
    }
    int extra;
    // The leads C0 and C1 could only start overlong forms, and those from F5 on lie beyond
    // Unicode. Both are refused below, as is a continuation byte in the lead's place.
    if (lead >= 0xC2 && lead < 0xE0) {
      extra = 1;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      extra = 3;
    } else {
      return std::nullopt;
    }
    // The sequence needs extra + 1 bytes; one cut off by the end of the text is refused before its
    // bytes are read.
    if (text.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further bytes. E2 82 AC
    // goes 0x2, 0x82, 0x20AC.
    std::uint32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past the last code point and encoded surrogates. E0 80 80
    // decodes to 0, below the 0x800 that three bytes must reach.
    if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves of ten: 0x1F600 leaves 0xF600, which
      // gives D83D and DE00.
      out += static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<WCHAR>(c);
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace sample_capsdb
