// JSON documents: loading with parse errors sent to the debugger, path templates with holes
// filled from argument lists, member lookup by wide key, escaping for hand-built JSON, and the
// overlay merge of the document store.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/platform.h"

namespace faxapi {

class StorageAccessIF;

// One JSON document, null until parsed; its users read the document directly.
class JsonHelper {
 public:
  // Null for a missing access object or name, a file that cannot be read, or a parse error.
  static std::unique_ptr<JsonHelper> CreateFromFile(StorageAccessIF* access,
                                                    const WString& file_name);
  // Null for empty bytes or a parse error; name appears in the debugger message.
  static std::unique_ptr<JsonHelper> CreateFromBytes(const std::vector<std::uint8_t>& bytes,
                                                     const WString& name);

  JsonHelper() = default;
  virtual ~JsonHelper() = default;
  JsonHelper(const JsonHelper&) = delete;
  JsonHelper& operator=(const JsonHelper&) = delete;

  // An empty text is no document and no error. A parse error goes to the debugger output.
  bool Parse(const std::string& utf8_text, const WString& file_name);

  Json::Value document;
};

// A path argument: a member name or an array index.
class PathArg {
 public:
  PathArg(WString key) : value_(std::move(key)) {}
  PathArg(const WCHAR* key) : value_(WString(key ? key : WT(""))) {}
  PathArg(std::int32_t index) : value_(index) {}
  virtual ~PathArg() = default;
  PathArg(const PathArg&) = default;
  PathArg& operator=(const PathArg&) = default;

  bool IsIndex() const { return std::holds_alternative<std::int32_t>(value_); }
  std::int32_t index() const { return IsIndex() ? std::get<std::int32_t>(value_) : 0; }
  const WString& key() const;

 private:
  std::variant<WString, std::int32_t> value_;
};
using PathArgs = std::vector<PathArg>;

PathArgs PathArgsFromIndex(std::int32_t index);
PathArgs PathArgsFromIndices(std::int32_t first, std::int32_t second);
PathArgs PathArgsFromKey(const WString& key);

// Paths: "." name, "[" digits "]", "[%]" for an index and ".%" for a member name taken from the
// next of the first five arguments. A hole consumes the next argument; an argument of the other
// kind (or none) is consumed and the hole left out.
Json::Path MakeJsonPath(WStringView path, const PathArgs& args = {});

// Sets the text at the path, creating members and elements on the way. Answers false, changing
// nothing, when a step meets a value that is neither null nor of the step's kind, or a negative
// index.
bool JsonPathSetString(Json::Value& document, WStringView path, const WString& value,
                       const PathArgs& args = {});
// The getters answer the empty text, 0 or an empty list when the path leads to no value of the
// expected type.
WString JsonPathGetString(const Json::Value& document, WStringView path, const PathArgs& args = {});
std::int32_t JsonPathGetInt(const Json::Value& document, WStringView path,
                            const PathArgs& args = {});
std::vector<WString> JsonPathGetMemberNames(const Json::Value& document, WStringView path,
                                            const PathArgs& args = {});
std::uint32_t JsonPathGetSize(const Json::Value& document, WStringView path,
                              const PathArgs& args = {});
// The value at the path, or null when it does not resolve.
const Json::Value& JsonPathResolve(const Json::Value& document, WStringView path,
                                   const PathArgs& args = {});

// The getter for text values that value readers use, and its default.
WString JsonGetValue(const Json::Value& document, WStringView path, const PathArgs& args = {});
inline WString JsonDefaultValue() { return {}; }

// The member of an object, or null (also for a value that is not an object).
const Json::Value* JsonFindMember(const Json::Value& value, WStringView key);

// Backspace, tab, line feed, form feed, carriage return, quotation mark, slash and backslash as
// two-character escapes; every other unit unchanged.
WString JsonEscapeString(WStringView text);
// The same escapes appended to out, which makes no copy of the text: each unit takes at most
// two units of out.
void AppendJsonEscaped(WString& out, WStringView text);

// "{", then "key":"value" per entry in ascending key order (unsigned code units), separated by
// ",", then "}"; keys and values escaped by JsonEscapeString, so the item names of the
// capabilities database stay as they are. No blanks. An empty map gives the empty text.
WString WriteSettingsText(const std::map<WString, WString>& settings);

// Lays overlay over base: objects merge member by member, arrays append (with "@deduped" and
// "@target" elements), other values of the same type are replaced; a base of another type stays.
void JsonMerge(Json::Value& base, const Json::Value& overlay);

}  // namespace faxapi
