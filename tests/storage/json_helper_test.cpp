/*
 * Covers the JSON helpers from loading to merging. JsonHelper turns bytes or a stored file into a
 * document and sends syntax errors to the debugger log. The path functions walk a document along
 * texts such as .a[%], fill the holes from a list of arguments, and answer with an empty text, 0
 * or no names where path or type does not fit. JsonMerge lays one document over another, and
 * marker elements decide how arrays are combined.
 */
#include "storage/json_helper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>

#include <map>

#include "storage/storage_access.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using faxapi::testing::DebuggerOutput;
using faxapi::testing::ScopedMachine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Uses JsonCpp directly, so that the expected documents do not depend on the code under test. A
// syntax error is recorded as a failure that shows the text, and the test goes on with whatever
// value came out.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) << text;
  return value;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(JsonHelper, ParsesBytesUpToTheFirstNul) {
  // The JSON comment is accepted, while the garbage behind the NUL would fail the parse if it were
  // not cut off.
  std::vector<std::uint8_t> bytes = Bytes(R"({"a": "x" /* kept */})");
  bytes.push_back(0);
  for (const char c : std::string("garbage")) bytes.push_back(c);
  auto helper = JsonHelper::CreateFromBytes(bytes, WT("doc"));
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->document["a"].asString(), "x");
}

// Files by name, as an archive or a folder would give them.
class FakeStorage : public StorageAccessIF {
 public:
  // Tests fill this directly. The map compares names exactly, so case matters here.
  std::map<WString, std::string> files;

  std::vector<WString> ListFiles(const WString&) override { return {}; }
  // A missing name fails and leaves bytes untouched; an empty file is a success that gives no
  // bytes.
  bool ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) override {
    auto found = files.find(name);
    if (found == files.end()) return false;
    bytes.assign(found->second.begin(), found->second.end());
    return true;
  }
  bool WriteFile(const WString&, const std::vector<std::uint8_t>&) override { return false; }
  DateTimeStamp GetFileTime(const WString&) override { return {}; }
};

TEST(JsonHelper, LoadsFilesThroughTheStorage) {
  ScopedMachine machine;
  FakeStorage storage;
  // The explicit length keeps what follows the NUL: 6 characters of JSON, the NUL and 8 more make
  // 15. Without it the std::string would end at the NUL and the cut would go untested.
  storage.files[WT("doc.json")] = std::string("[1, 2]\0trailing", 15);
  storage.files[WT("empty.json")] = "";
  storage.files[WT("bad.json")] = "{\"a\": }";
  auto helper = JsonHelper::CreateFromFile(&storage, WT("doc.json"));
  ASSERT_TRUE(helper);
  EXPECT_EQ(helper->document.size(), 2u);
  // An empty file gives a helper with a null document, whereas CreateFromBytes refuses an empty
  // list of bytes.
  auto empty = JsonHelper::CreateFromFile(&storage, WT("empty.json"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->document.isNull());
  EXPECT_FALSE(JsonHelper::CreateFromFile(&storage, WT("bad.json")));
  EXPECT_THAT(DebuggerOutput(machine), HasSubstr("FileName = bad.json\r\nMessage = * Line 1"));
  EXPECT_FALSE(JsonHelper::CreateFromFile(&storage, WT("missing.json")));
  EXPECT_FALSE(JsonHelper::CreateFromFile(&storage, WT("")));
  EXPECT_FALSE(JsonHelper::CreateFromFile(nullptr, WT("doc.json")));
}

TEST(JsonHelper, WhiteSpaceFailsAndGoesToTheDebugger) {
  ScopedMachine machine;
  // White space is not the same as empty text: it reaches the parser, fails there and is logged.
  EXPECT_FALSE(JsonHelper::CreateFromBytes(Bytes("  \r\n "), WT("blank.json")));
  const std::string log = DebuggerOutput(machine);
  EXPECT_THAT(log, HasSubstr("Json File Parse error!\r\nFileName = blank.json\r\nMessage = "));
  EXPECT_FALSE(JsonHelper::CreateFromBytes({}, WT("empty.json")));
}

TEST(JsonHelper, EmptyTextIsNoDocumentAndNoError) {
  ScopedMachine machine;
  JsonHelper helper;
  // Success does not mean that there is content: after an empty text the document is null, so
  // callers that need a value have to check it.
  EXPECT_TRUE(helper.Parse("", WT("x")));
  EXPECT_TRUE(helper.document.isNull());
  EXPECT_EQ(DebuggerOutput(machine), "");
  EXPECT_FALSE(helper.Parse("{", WT("x")));
  EXPECT_THAT(DebuggerOutput(machine), HasSubstr("FileName = x\r\nMessage = "));
}

TEST(JsonPath, HolesTakeArgumentsOfTheirKindInTurn) {
  const Json::Value document = Parse(R"({"a": {"b": [10, 20, {"c": "deep"}]}, "x": "top"})");
  struct Case {
    WString path;
    PathArgs args;
    std::int32_t expected;
  };
  // Arguments are used up from left to right, one for each hole. In .a.b[%][%] the text "wrong"
  // meets an index hole, which is dropped, and 1 fills the next, so the path is .a.b[1] and gives
  // 20. In .a.%[%] both arguments are of the wrong kind, which leaves .a, an object, and so 0. In
  // the case with six holes the five empty texts use up the limit, the sixth hole gets nothing,
  // and .a.b is an array, again 0.
  const Case cases[] = {
      {WT(".a.b[1]"), {}, 20},
      {WT(".%.b[%]"), {PathArg(WT("a")), PathArg(0)}, 10},
      {WT(".%.%[%]"), {PathArg(WT("a")), PathArg(WT("b")), PathArg(1)}, 20},
      // An argument of the other kind is consumed and its hole left out.
      {WT(".a.b[%][%]"), {PathArg(WT("wrong")), PathArg(1)}, 20},
      {WT(".a.b[%]"), {PathArg(WT("wrong")), PathArg(1)}, 0},
      {WT(".a.%[%]"), {PathArg(1), PathArg(WT("b")), PathArg(0)}, 0},
      // Missing arguments leave their holes out.
      {WT(".a.b[1][%]"), {}, 20},
      // Only the first five arguments count.
      {WT("[%][%][%][%][%].a.b[%]"),
       {PathArg(WT("")), PathArg(WT("")), PathArg(WT("")), PathArg(WT("")), PathArg(WT("")),
        PathArg(1)},
       0},
      {WT(".a.b[7]"), {}, 0},
      {WT(".a.b[%]"), {PathArg(-1)}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonPathGetInt(document, c.path, c.args), c.expected)
        << std::string(c.path.begin(), c.path.end());
  }
  EXPECT_EQ(JsonPathGetString(document, WT(".a.b[%].c"), PathArgsFromIndex(2)), WT("deep"));
  EXPECT_EQ(JsonPathGetString(document, WT(".%"), PathArgsFromKey(WT("x"))), WT("top"));
}

TEST(JsonPath, MadeJsonCppPathResolvesAlike) {
  const Json::Value document = Parse(R"({"a": {"b": [10, 20]}, "k.dot": 5})");
  // Two indices do not suit this path: 0 meets the name hole and is dropped, 1 fills the other,
  // and .b[1] does not exist at the top. JsonCpp reads the resulting null as 0.
  EXPECT_EQ(MakeJsonPath(WT(".%.b[%]"), PathArgsFromIndices(0, 1)).resolve(document).asInt(), 0);
  EXPECT_EQ(MakeJsonPath(WT(".%.b[%]"), {PathArg(WT("a")), PathArg(1)}).resolve(document).asInt(),
            20);
  // A name passed as an argument is taken whole, so its dot does not split it. Written into the
  // path itself, k.dot would mean dot inside k.
  EXPECT_EQ(MakeJsonPath(WT(".%"), PathArgsFromKey(WT("k.dot"))).resolve(document).asInt(), 5);
  EXPECT_EQ(JsonPathGetInt(document, WT(".%"), PathArgsFromKey(WT("k.dot"))), 5);
}

TEST(JsonPath, GettersAnswerOnlyTheirType) {
  const Json::Value document =
      Parse(R"({"n": 7, "big": 4294967295, "t": "text", "o": {"b": 1, "a": 2}, "l": [1, 2, 3]})");
  EXPECT_EQ(JsonPathGetString(document, WT(".n")), WT(""));
  EXPECT_EQ(JsonPathGetInt(document, WT(".t")), 0);
  // 4294967295 does not fit an int32; its 32 bits, all set, read as -1.
  EXPECT_EQ(JsonPathGetInt(document, WT(".big")), -1);
  EXPECT_EQ(JsonPathGetString(document, WT(".t.x")), WT(""));
  EXPECT_EQ(JsonPathGetString(document, WT(".l.x")), WT(""));
  EXPECT_EQ(JsonPathGetInt(document, WT(".o[0]")), 0);
  // The names come sorted, not in the order of the text.
  EXPECT_THAT(JsonPathGetMemberNames(document, WT(".o")), ElementsAre(WT("a"), WT("b")));
  EXPECT_THAT(JsonPathGetMemberNames(document, WT(".l")), ElementsAre());
  EXPECT_EQ(JsonPathGetSize(document, WT(".l")), 3u);
  // The size of an object is its number of members, while a text has size 0 whatever its length.
  EXPECT_EQ(JsonPathGetSize(document, WT(".o")), 2u);
  EXPECT_EQ(JsonPathGetSize(document, WT(".t")), 0u);
  EXPECT_EQ(JsonGetValue(document, WT(".%"), PathArgsFromKey(WT("t"))), WT("text"));
  EXPECT_EQ(JsonDefaultValue(), WT(""));
}

TEST(JsonPath, SetCreatesMembersAndElements) {
  Json::Value document;
  // The null document turns into an object on the first set, and the text is stored as UTF-8,
  // where U+00E9 takes the bytes C3 A9.
  EXPECT_TRUE(JsonPathSetString(document, WT(".%"), WT("v\u00e9"), PathArgsFromKey(WT("key"))));
  EXPECT_TRUE(document.isObject());
  EXPECT_EQ(document["key"].asString(), "v\xC3\xA9");
  // Setting element 1 of a list that does not exist creates the list and leaves element 0 null.
  EXPECT_TRUE(JsonPathSetString(document, WT(".list[%].name"), WT("n"), PathArgsFromIndex(1)));
  EXPECT_TRUE(document["list"][0].isNull());
  EXPECT_EQ(JsonPathGetString(document, WT(".list[1].name")), WT("n"));
  EXPECT_TRUE(JsonPathSetString(document, WT(".a.b"), WT("nested")));
  EXPECT_EQ(document["a"]["b"].asString(), "nested");
}

TEST(JsonPath, SetThroughAValueOfAnotherKindChangesNothing) {
  Json::Value document = Parse(R"({"n": 1, "l": [1]})");
  const Json::Value before = document;
  // The path meets the number 1 at n, which cannot hold x. A set that fails must not leave half of
  // its path behind, hence the comparison with the copy at the end.
  EXPECT_FALSE(JsonPathSetString(document, WT(".n.x.y"), WT("v")));
  EXPECT_FALSE(JsonPathSetString(document, WT(".l.x"), WT("v")));
  // A negative index is refused for writing, just as it finds nothing when read.
  EXPECT_FALSE(JsonPathSetString(document, WT(".l[%]"), WT("v"), PathArgsFromIndex(-1)));
  EXPECT_EQ(document, before);
}

TEST(JsonFindMember, OnlyObjectsHaveMembers) {
  const Json::Value document = Parse(R"({"\u00e9": 1, "list": [1]})");
  ASSERT_TRUE(JsonFindMember(document, WT("\u00e9")));
  EXPECT_EQ(JsonFindMember(document, WT("\u00e9"))->asInt(), 1);
  EXPECT_FALSE(JsonFindMember(document, WT("missing")));
  // An array is not searched by name, even when the name looks like an index.
  EXPECT_FALSE(JsonFindMember(document["list"], WT("0")));
  EXPECT_FALSE(JsonFindMember(Json::Value(), WT("x")));
}

TEST(JsonEscapeString, EscapesTheEightCharacters) {
  // The slash is escaped too, although JSON does not demand it.
  EXPECT_EQ(JsonEscapeString(WT("\b\t\n\f\r\"/\\")), WT("\\b\\t\\n\\f\\r\\\"\\/\\\\"));
  // Other characters pass unchanged, among them the control character U+0001 and an emoji, which
  // is two UTF-16 units in a Windows string.
  EXPECT_EQ(JsonEscapeString(WT("a\u0001\u00e9\U0001F600")), WT("a\u0001\u00e9\U0001F600"));
  EXPECT_EQ(JsonEscapeString(WT("")), WT(""));
}

// The documents are JSON texts that the test parses. The name becomes part of the test's name, so
// gtest allows only letters, digits and underscores in it.
struct MergeCase {
  const char* name;
  const char* base;
  const char* overlay;
  const char* expected;
};

// In an array, "@deduped" is a switch and not an element: from there on, values already present
// are skipped. Merging [1, "@deduped", 1, 2, 2] into [] appends 1, skips the second 1, appends 2
// and skips the last 2, which gives [1, 2].
class JsonMergeTest : public ::testing::TestWithParam<MergeCase> {};

// The merge changes base in place. Parsed values are compared, so white space and the order of
// members do not matter.
TEST_P(JsonMergeTest, Merges) {
  Json::Value base = Parse(GetParam().base);
  JsonMerge(base, Parse(GetParam().overlay));
  EXPECT_EQ(base, Parse(GetParam().expected)) << base.toStyledString();
}

// "@target" maps paths to wanted values, and the element's other members are merged into every
// base element that fits. With {".id": 2} both elements of id 2 receive x. A path that leads
// nowhere counts as null, so {".k.z": null} picks {"id": 1} but not the element where z is 0. A
// null target picks all elements, yet the plain 3 stays as it is, since an object does not merge
// into a number. A target that is neither object nor null, such as 1, has no special meaning and
// the element is appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonMergeTest,
    ::testing::Values(
        MergeCase{"DedupedAppendsOnlyNewElements", "[1]", R"(["@deduped", 1, 2])", "[1, 2]"},
        MergeCase{"PlainArraysAppend", "[1]", "[1]", "[1, 1]"},
        MergeCase{"DedupedHoldsForTheRestOfTheArray", "[]", R"([1, "@deduped", 1, 2, 2])",
                  "[1, 2]"},
        MergeCase{"TargetedElementMergesIntoMatches", R"([{"id": 1}, {"id": 2}, {"id": 2}])",
                  R"([{"@target": {".id": 2}, "x": 5}])",
                  R"([{"id": 1}, {"id": 2, "x": 5}, {"id": 2, "x": 5}])"},
        MergeCase{"NullTargetSelectsEveryElement", R"([{"id": 1}, 3])",
                  R"([{"@target": null, "x": 5}])", R"([{"id": 1, "x": 5}, 3])"},
        MergeCase{"UnresolvedConditionPathIsNull", R"([{"id": 1}, {"k": {"z": 0}}])",
                  R"([{"@target": {".k.z": null}, "x": 5}])",
                  R"([{"id": 1, "x": 5}, {"k": {"z": 0}}])"},
        MergeCase{"TargetOfAnotherTypeIsAppended", "[]", R"([{"@target": 1}])",
                  R"([{"@target": 1}])"},
        MergeCase{"ObjectsMergeMemberByMember", R"({"a": {"b": 1, "c": [1]}, "d": 1})",
                  R"({"a": {"b": 2, "c": [2], "e": 3}, "f": 4})",
                  R"({"a": {"b": 2, "c": [1, 2], "e": 3}, "d": 1, "f": 4})"},
        MergeCase{"TextIntoObjectChangesNothing", R"({"a": 1})", R"("text")", R"({"a": 1})"},
        MergeCase{"AnythingIntoNullCopies", "null", R"({"a": [1]})", R"({"a": [1]})"},
        MergeCase{"SameTypesReplace", R"({"a": "old", "b": true})", R"({"a": "new", "b": false})",
                  R"({"a": "new", "b": false})"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faxapi
