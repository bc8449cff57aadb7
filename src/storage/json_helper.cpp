#include "storage/json_helper.h"

#include <json/reader.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "core/platform.h"
#include "core/wide_text.h"
#include "storage/storage_access.h"

namespace faxapi {
namespace {

constexpr std::size_t kMaxPathArgs = 5;

// One step of a path: a member name or an array index.
using PathStep = std::variant<std::string, Json::ArrayIndex>;

// The steps of a path, holes filled from the arguments; a negative index argument makes the
// path unresolvable (nothing).
std::optional<std::vector<PathStep>> ParsePath(WStringView wide_path, const PathArgs& args) {
  const std::string path = WideToUtf8(wide_path);
  std::vector<PathStep> steps;
  bool resolvable = true;
  std::size_t next_arg = 0;
  // The next argument if it has the hole's kind; either way it is consumed.
  auto take = [&](bool index) -> const PathArg* {
    const PathArg* arg = next_arg < std::min(args.size(), kMaxPathArgs) ? &args[next_arg] : nullptr;
    ++next_arg;
    return arg && arg->IsIndex() == index ? arg : nullptr;
  };
  std::size_t at = 0;
  while (at < path.size()) {
    const char c = path[at];
    if (c == '[') {
      ++at;
      if (at < path.size() && path[at] == '%') {
        ++at;
        if (const PathArg* arg = take(true)) {
          if (arg->index() < 0) resolvable = false;
          steps.emplace_back(static_cast<Json::ArrayIndex>(arg->index()));
        }
      } else {
        Json::ArrayIndex index = 0;
        for (; at < path.size() && path[at] >= '0' && path[at] <= '9'; ++at) {
          index = index * 10 + static_cast<Json::ArrayIndex>(path[at] - '0');
        }
        steps.emplace_back(index);
      }
      if (at < path.size() && path[at] == ']') ++at;
    } else if (c == '%') {
      ++at;
      if (const PathArg* arg = take(false)) steps.emplace_back(WideToUtf8(arg->key()));
    } else if (c == '.' || c == ']') {
      ++at;
    } else {
      const std::size_t end = path.find_first_of("[.", at);
      const std::size_t stop = end == std::string::npos ? path.size() : end;
      steps.emplace_back(path.substr(at, stop - at));
      at = stop;
    }
  }
  if (!resolvable) return std::nullopt;
  return steps;
}

const Json::Value& Resolve(const Json::Value& root, const std::vector<PathStep>& steps) {
  const Json::Value* node = &root;
  for (const auto& step : steps) {
    if (const auto* index = std::get_if<Json::ArrayIndex>(&step)) {
      if (!node->isArray() || !node->isValidIndex(*index)) return Json::Value::nullSingleton();
      node = &(*node)[*index];
    } else {
      const auto& key = std::get<std::string>(step);
      if (!node->isObject()) return Json::Value::nullSingleton();
      node = node->find(key.data(), key.data() + key.size());
      if (!node) return Json::Value::nullSingleton();
    }
  }
  return *node;
}

const Json::Value& ResolveOrNull(const Json::Value& root, WStringView path, const PathArgs& args) {
  const auto steps = ParsePath(path, args);
  return steps ? Resolve(root, *steps) : Json::Value::nullSingleton();
}

bool IsTargeted(const Json::Value& element) {
  if (!element.isObject() || !element.isMember("@target")) return false;
  const Json::Value& target = element["@target"];
  return target.isObject() || target.isNull();
}

void MergeArrays(Json::Value& base, const Json::Value& overlay) {
  bool deduplicate = false;
  for (const auto& element : overlay) {
    if (IsTargeted(element)) {
      // Conditions: path text -> required value, taken before anything changes.
      std::vector<std::pair<std::vector<PathStep>, Json::Value>> conditions;
      const Json::Value& target = element["@target"];
      for (const auto& name : target.getMemberNames()) {
        auto steps = ParsePath(Utf8ToWide(name), {});
        conditions.emplace_back(steps.value_or(std::vector<PathStep>{}), target[name]);
      }
      Json::Value change = element;
      change.removeMember("@target");
      for (auto& candidate : base) {
        const bool selected = std::all_of(conditions.begin(), conditions.end(), [&](const auto& c) {
          return Resolve(candidate, c.first) == c.second;
        });
        if (selected) JsonMerge(candidate, change);
      }
    } else if (element.isString() && element.asString() == "@deduped") {
      deduplicate = true;
    } else if (!deduplicate ||
               std::none_of(base.begin(), base.end(),
                            [&](const Json::Value& existing) { return existing == element; })) {
      base.append(element);
    }
  }
}

}  // namespace

std::unique_ptr<JsonHelper> JsonHelper::CreateFromFile(StorageAccessIF* access,
                                                       const WString& file_name) {
  if (!access || file_name.empty()) return nullptr;
  try {
    std::unique_ptr<JsonHelper> helper(new (std::nothrow) JsonHelper);
    if (!helper) throw std::runtime_error("Bad Allocation : JsonHelper.");
    std::vector<std::uint8_t> bytes;
    if (!access->ReadFile(file_name, bytes)) return nullptr;
    bytes.push_back(0);
    const std::string text(reinterpret_cast<const char*>(bytes.data()));
    if (!helper->Parse(text, file_name)) return nullptr;
    return helper;
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<JsonHelper> JsonHelper::CreateFromBytes(const std::vector<std::uint8_t>& bytes,
                                                        const WString& name) {
  if (bytes.empty()) return nullptr;
  try {
    std::unique_ptr<JsonHelper> helper(new (std::nothrow) JsonHelper);
    if (!helper) throw std::runtime_error("Bad Allocation : JsonHelper.");
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    const std::string text(bytes.begin(), end);
    if (!helper->Parse(text, name)) return nullptr;
    return helper;
  } catch (...) {
    return nullptr;
  }
}

bool JsonHelper::Parse(const std::string& utf8_text, const WString& file_name) {
  if (utf8_text.empty()) return true;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(utf8_text.data(), utf8_text.data() + utf8_text.size(), &document, &errors)) {
      return true;
    }
    const WString message = WT("Json File Parse error!\r\nFileName = ") + file_name +
                            WT("\r\nMessage = ") + Utf8ToWide(errors) + WT("\r\n");
    OutputDebugStringW(message.c_str());
    return false;
  } catch (...) {
    return false;
  }
}

const WString& PathArg::key() const {
  static const WString empty;
  const auto* key = std::get_if<WString>(&value_);
  return key ? *key : empty;
}

PathArgs PathArgsFromIndex(std::int32_t index) { return {PathArg(index)}; }

PathArgs PathArgsFromIndices(std::int32_t first, std::int32_t second) {
  return {PathArg(first), PathArg(second)};
}

PathArgs PathArgsFromKey(const WString& key) { return {PathArg(key)}; }

Json::Path MakeJsonPath(WStringView path, const PathArgs& args) {
  // Rebuilt with one hole per step, so that JsonCpp takes exactly the steps parsed here.
  const auto steps = ParsePath(path, args);
  // A negative index: an index no array has, so the path resolves to null.
  if (!steps) return Json::Path("[%]", Json::PathArgument(static_cast<Json::ArrayIndex>(-1)));
  std::string text;
  std::vector<Json::PathArgument> holes;
  for (const auto& step : *steps) {
    if (const auto* index = std::get_if<Json::ArrayIndex>(&step)) {
      text += "[" + std::to_string(*index) + "]";
    } else if (const auto& key = std::get<std::string>(step);
               key.find_first_of("[.%]") == std::string::npos && !key.empty()) {
      text += "." + key;
    } else {
      text += ".%";
      holes.emplace_back(key);
    }
  }
  holes.resize(kMaxPathArgs);
  return Json::Path(text, holes[0], holes[1], holes[2], holes[3], holes[4]);
}

bool JsonPathSetString(Json::Value& document, WStringView path, const WString& value,
                       const PathArgs& args) {
  const auto steps = ParsePath(path, args);
  if (!steps) return false;
  // Checked first, so that a refused path leaves the document as it was.
  const Json::Value* probe = &document;
  for (const auto& step : *steps) {
    if (probe->isNull()) break;
    if (const auto* index = std::get_if<Json::ArrayIndex>(&step)) {
      if (!probe->isArray()) return false;
      probe = probe->isValidIndex(*index) ? &(*probe)[*index] : &Json::Value::nullSingleton();
    } else {
      const auto& key = std::get<std::string>(step);
      if (!probe->isObject()) return false;
      probe = probe->find(key.data(), key.data() + key.size());
      if (!probe) break;
    }
  }
  Json::Value* node = &document;
  for (const auto& step : *steps) {
    if (const auto* index = std::get_if<Json::ArrayIndex>(&step)) {
      node = &(*node)[*index];
    } else {
      node = &(*node)[std::get<std::string>(step)];
    }
  }
  *node = Json::Value(WideToUtf8(value));
  return true;
}

WString JsonPathGetString(const Json::Value& document, WStringView path, const PathArgs& args) {
  const Json::Value& value = ResolveOrNull(document, path, args);
  return value.isString() ? Utf8ToWide(value.asString()) : WString();
}

std::int32_t JsonPathGetInt(const Json::Value& document, WStringView path, const PathArgs& args) {
  const Json::Value& value = ResolveOrNull(document, path, args);
  if (value.type() == Json::intValue) return static_cast<std::int32_t>(value.asInt64());
  if (value.type() == Json::uintValue) return static_cast<std::int32_t>(value.asUInt64());
  return 0;
}

std::vector<WString> JsonPathGetMemberNames(const Json::Value& document, WStringView path,
                                            const PathArgs& args) {
  const Json::Value& value = ResolveOrNull(document, path, args);
  std::vector<WString> names;
  if (!value.isObject()) return names;
  for (const auto& name : value.getMemberNames()) names.push_back(Utf8ToWide(name));
  return names;
}

std::uint32_t JsonPathGetSize(const Json::Value& document, WStringView path, const PathArgs& args) {
  const Json::Value& value = ResolveOrNull(document, path, args);
  return value.isArray() || value.isObject() ? value.size() : 0;
}

const Json::Value& JsonPathResolve(const Json::Value& document, WStringView path,
                                   const PathArgs& args) {
  return ResolveOrNull(document, path, args);
}

WString JsonGetValue(const Json::Value& document, WStringView path, const PathArgs& args) {
  return JsonPathGetString(document, path, args);
}

const Json::Value* JsonFindMember(const Json::Value& value, WStringView key) {
  if (!value.isObject()) return nullptr;
  const std::string name = WideToUtf8(key);
  return value.find(name.data(), name.data() + name.size());
}

WString WriteSettingsText(const std::map<WString, WString>& settings) {
  if (settings.empty()) return {};
  // Room for every value escaped, so that the text never moves: values may be secrets, and no
  // copy of them is left behind.
  std::size_t room = 2;
  for (const auto& [key, value] : settings) room += key.size() * 2 + value.size() * 2 + 6;
  WString text;
  text.reserve(room);
  text += WT('{');
  for (const auto& [key, value] : settings) {
    if (text.size() > 1) text += WT(',');
    text += WT('"');
    AppendJsonEscaped(text, key);
    text += WT("\":\"");
    AppendJsonEscaped(text, value);
    text += WT('"');
  }
  text += WT('}');
  return text;
}

WString JsonEscapeString(WStringView text) {
  WString out;
  out.reserve(text.size());
  AppendJsonEscaped(out, text);
  return out;
}

void AppendJsonEscaped(WString& out, WStringView text) {
  for (const WCHAR unit : text) {
    WCHAR escape = 0;
    switch (unit) {
      case WT('\b'):
        escape = WT('b');
        break;
      case WT('\t'):
        escape = WT('t');
        break;
      case WT('\n'):
        escape = WT('n');
        break;
      case WT('\f'):
        escape = WT('f');
        break;
      case WT('\r'):
        escape = WT('r');
        break;
      case WT('"'):
        escape = WT('"');
        break;
      case WT('/'):
        escape = WT('/');
        break;
      case WT('\\'):
        escape = WT('\\');
        break;
      default:
        break;
    }
    if (escape) {
      out += WT('\\');
      out += escape;
    } else {
      out += unit;
    }
  }
}

void JsonMerge(Json::Value& base, const Json::Value& overlay) {
  if (base.isNull()) {
    base = overlay;
    return;
  }
  if (base.type() != overlay.type()) return;
  if (base.isArray()) {
    MergeArrays(base, overlay);
  } else if (base.isObject()) {
    for (const auto& name : overlay.getMemberNames()) {
      const Json::Value& member = overlay[name];
      if (base.isMember(name)) {
        JsonMerge(base[name], member);
      } else {
        base[name] = member;
      }
    }
  } else {
    base = overlay;
  }
}

}  // namespace faxapi
