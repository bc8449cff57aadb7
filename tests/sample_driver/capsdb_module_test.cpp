// The sample capabilities module, called through its entry points as the host calls them.
#include "capabilities/capsdb_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "capsdb/sample_capsdb_counts.h"
#include "machine.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path kShippedModule = fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxdb.dll";
const fs::path kShippedDescription = fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxdb.json";
const fs::path kVariants = FAXAPI_CAPSDB_VARIANTS_DIR;

Json::Value ReadJson(const fs::path& file) {
  std::ifstream stream(file);
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << errors;
  return value;
}

WString Text(const WCHAR* text) { return text ? WString(text) : WT("(null)"); }

std::vector<WString> Names(const CDB_NameNode* list) {
  std::vector<WString> names;
  for (; list; list = list->next) names.push_back(Text(list->text));
  return names;
}

template <typename T>
T At(const void* record, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof value);
  return value;
}

// Printer data as the host's data-access callbacks give it: UTF-16 texts with their NUL.
struct PrinterData {
  std::map<WString, WString> values;
  int reads = 0;

  static INT Read(void* context, const WCHAR* name, BYTE* buffer, INT size, DWORD* needed) {
    auto* self = static_cast<PrinterData*>(context);
    ++self->reads;
    auto found = self->values.find(name);
    if (found == self->values.end()) return 0;
    const DWORD bytes = static_cast<DWORD>((found->second.size() + 1) * 2);
    *needed = bytes;
    if (static_cast<DWORD>(size) < bytes) return 0;
    std::memcpy(buffer, found->second.c_str(), bytes);
    return 1;
  }
  CDB_DataAccess_S Access() { return {this, &Read, nullptr}; }
};

// The module copied with a description into the machine's driver folder, loaded by its Windows
// path and resolved as the binding resolves it.
class CapsDBModule : public ::testing::Test {
 protected:
  void Install(const Json::Value& description, const fs::path& module = kShippedModule) {
    const fs::path folder = machine_.drive_c() / "Driver";
    fs::create_directories(folder);
    fs::copy_file(module, folder / "tolvfxdb.dll");
    std::ofstream(folder / "tolvfxdb.json")
        << Json::writeString(Json::StreamWriterBuilder(), description);
    library_ =
        LoadLibraryExW(WT("C:\\Driver\\tolvfxdb.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_TRUE(library_);
    Resolve(create_, "CDB_CreateObject");
    Resolve(release_object_, "CDB_ReleaseObject");
    Resolve(feature_names_, "CDB_GetFeatureNameList");
    Resolve(option_names_, "CDB_GetOptionNameList");
    Resolve(attribute_names_, "CDB_GetAttributeNameList");
    Resolve(extend_dlls_, "CDB_GetExtendDLLFileNameList");
    Resolve(get_value_, "CDB_GetItemCurrentValue");
    Resolve(get_item_, "CDB_GetItem");
    Resolve(display_string_, "CDB_GetDisplayString");
    Resolve(static_info_, "CDB_GetItemStaticInfo");
    Resolve(data_items_, "CDB_GetDataItemList");
    Resolve(set_value_, "CDB_SetItemCurrentValue");
    Resolve(set_multi_, "CDB_SetMultiItemCurrentValue");
    Resolve(reset_value_, "CDB_ResetItemCurrentValue");
    Resolve(reset_multi_, "CDB_ResetMultiItemCurrentValue");
    Resolve(update_now_, "CDB_DoUpdateNow");
    Resolve(model_name_, "CDB_GetModelName");
    Resolve(release_list_, "CDB_ReleaseList");
    Resolve(release_stream_, "CDB_ReleaseStream");
    Resolve(update_ext_psz_, "CDB_UpdateExtPSZ");
    Resolve(counts_, "SampleCDB_GetCounts");
  }

  void TearDown() override {
    if (library_) FreeLibrary(library_);
  }

  template <typename F>
  void Resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library_, name)));
  }

  CDBHandle Create(const WCHAR* model = WT(""), CDB_DataAccess_S* access = nullptr) {
    return create_(model, access, nullptr, WT("user"), 0, 0, nullptr);
  }

  // The value as a text, released at once.
  WString Value(CDBHandle object, const WCHAR* name) {
    WCHAR* value = get_value_(object, name);
    const WString text = Text(value);
    release_stream_(value);
    return text;
  }

  std::vector<WString> TakeNames(CDB_NameNode* list) {
    auto names = Names(list);
    release_list_(list);
    return names;
  }

  SampleCDB_Counts Counts() {
    SampleCDB_Counts counts{};
    counts_(&counts);
    return counts;
  }

  std::string DebugOutput() {
    std::ifstream file(machine_.folder() / "debug_output.log");
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  ScopedMachine machine_;
  HMODULE library_ = nullptr;
  CDB_CreateObject_F create_ = nullptr;
  CDB_ReleaseObject_F release_object_ = nullptr;
  CDB_GetFeatureNameList_F feature_names_ = nullptr;
  CDB_GetOptionNameList_F option_names_ = nullptr;
  CDB_GetAttributeNameList_F attribute_names_ = nullptr;
  CDB_GetExtendDLLFileNameList_F extend_dlls_ = nullptr;
  CDB_GetItemCurrentValue_F get_value_ = nullptr;
  CDB_GetItem_F get_item_ = nullptr;
  CDB_GetDisplayString_F display_string_ = nullptr;
  CDB_GetItemStaticInfo_F static_info_ = nullptr;
  CDB_GetDataItemList_F data_items_ = nullptr;
  CDB_SetItemCurrentValue_F set_value_ = nullptr;
  CDB_SetMultiItemCurrentValue_F set_multi_ = nullptr;
  CDB_ResetItemCurrentValue_F reset_value_ = nullptr;
  CDB_ResetMultiItemCurrentValue_F reset_multi_ = nullptr;
  CDB_DoUpdateNow_F update_now_ = nullptr;
  CDB_GetModelName_F model_name_ = nullptr;
  CDB_ReleaseList_F release_list_ = nullptr;
  CDB_ReleaseStream_F release_stream_ = nullptr;
  CDB_UpdateExtPSZ_F update_ext_psz_ = nullptr;
  SampleCDB_GetCounts_F counts_ = nullptr;
};

// A small model: a range with decimals, limited strings, a choice and a device item.
Json::Value TestDescription() {
  Json::CharReaderBuilder builder;
  Json::Value value;
  std::istringstream text(R"({
    "default_model": "Small",
    "models": {
      "Small": {
        "extend_dlls": ["ext1.dll", "ext2.dll"],
        "items": {
          "density": {"kind": "range", "min": -500, "max": 2500, "decimals": 2, "default": "1.5",
                      "display": {"": "Density"}},
          "count": {"kind": "range", "min": 1, "max": 99},
          "name": {"kind": "string", "min": 1, "max": 3},
          "switch": {"kind": "string", "values": ["on", "off"], "default": "off",
                     "display": {"": "Switch", "on": "Switched on"}},
          "speed": {"kind": "string", "values": ["slow", "fast"], "default": "slow",
                    "device": true},
          "odd:name;x\\y": {"kind": "string", "max": 5, "default": "d"}
        }
      },
      "Smaller": {"base": "Small", "items": {"count": null, "extra": {"kind": "string", "max": 1}}}
    }
  })");
  EXPECT_TRUE(Json::parseFromStream(builder, text, &value, nullptr));
  return value;
}

TEST_F(CapsDBModule, ShippedModelsHoldEveryItemThatSessionsUse) {
  const Json::Value description = ReadJson(kShippedDescription);
  Install(description);
  const std::vector<WString> used = {
      // line types and what the printer offers
      WT("enablelinetype_g3_1ex"), WT("enablelinetype_g3_2"), WT("enablelinetype_g3_2ex"),
      WT("enablelinetype_g3_3"), WT("enablelinetype_g3_3ex"), WT("enablelinetype_g4"),
      WT("enablelinetype_cloudfax"), WT("enableemail"), WT("enableipfax"), WT("validprotocol"),
      WT("disabledirectaddress"), WT("maxaddress"), WT("destination"), WT("displaylanguage"),
      WT("enabledocumentbox"), WT("userauthentication"), WT("qvm"), WT("controllerplatformtype"),
      // written by the setters and the groups
      WT("coverletterprint"), WT("coverletter_to_type"), WT("coverletter_date"),
      WT("coverletter_from_company"), WT("coverletter_from_department"),
      WT("coverletter_from_contact"), WT("coverletter_from_telephonenumber"),
      WT("coverletter_from_faxnumber"), WT("coverletter_to_company"),
      WT("coverletter_to_department"), WT("coverletter_to_contact"), WT("coverletter_to_honorific"),
      WT("coverletter_message"), WT("coverletter_message_text"), WT("coverletter_path"),
      WT("destination_list"), WT("faxjobtype"), WT("saveimage"), WT("saveimage_nametype"),
      WT("saveimage_fullpath"), WT("saveimage_folderpath"), WT("sendtodocumentserver"),
      WT("username"), WT("documentserver_filename"), WT("documentserver_password"),
      WT("email_notify"), WT("email_notify_erroronly"), WT("email_destination"),
      WT("email_deviceaddress_text"), WT("email_specifydestination_text"), WT("sendernumber"),
      WT("protectioncode"), WT("scheduledfax"), WT("scheduledfax_hour24"),
      WT("scheduledfax_minute"), WT("faxheaderprint"), WT("usercode"), WT("userid"), WT("trackid"),
      // job codes
      WT("billingcode"), WT("loginpassword"), WT("loginusername"),
      // per-user settings
      WT("coverletter_list"), WT("loginusername_type"), WT("userid_type"),
      WT("faxheaderprint_type"), WT("preview"), WT("twosidedprint"), WT("linetype"),
      WT("disablesmtp"), WT("machineaddress"), WT("sendtype"), WT("addressbook_searchtype"),
      WT("addressbook_machineaddress"), WT("addressbook_sendtype"), WT("addressbook_nametype"),
      WT("addressbook_path"), WT("addressbook_list"), WT("scheduledfax_ampm"),
      WT("scheduledfax_hour12")};
  for (const auto& model : description["models"].getMemberNames()) {
    const WString wide_model = winapi_internal::FromUtf8(model);
    CDBHandle object = Create(wide_model.c_str());
    ASSERT_TRUE(object) << model << DebugOutput();
    const auto names = TakeNames(feature_names_(object));
    for (const auto& item : used) EXPECT_THAT(names, Contains(item)) << model;
    EXPECT_EQ(Value(object, WT("maxaddress")).empty(), false);
    release_object_(object);
  }
  CDBHandle object = Create();
  EXPECT_EQ(Value(object, WT("coverletter_list")), WT(""));  // the per-user default needs a value
  EXPECT_EQ(Value(object, WT("userauthentication")), WT("off"));
  WCHAR* model = model_name_(object);
  EXPECT_EQ(Text(model), WT("TOLVA FX-3000"));
  release_stream_(model);
  release_object_(object);
}

TEST_F(CapsDBModule, UnknownModelOrFaultyDescriptionIsRefused) {
  Json::Value description = TestDescription();
  description["models"]["Broken"]["items"]["x"] = Json::objectValue;  // no kind
  Install(description);
  EXPECT_FALSE(Create(WT("Unknown")));
  EXPECT_THAT(DebugOutput(), HasSubstr("unknown model Unknown"));
  EXPECT_FALSE(Create(WT("Broken")));
  EXPECT_THAT(DebugOutput(), HasSubstr("item x: kind must be"));
  CDBHandle smaller = Create(WT("Smaller"));
  ASSERT_TRUE(smaller);
  EXPECT_THAT(TakeNames(feature_names_(smaller)),
              ElementsAre(WT("density"), WT("extra"), WT("name"), WT("odd:name;x\\y"), WT("speed"),
                          WT("switch")));
  release_object_(smaller);
}

TEST_F(CapsDBModule, ValuesMustFitKindLimitsAndAllowedValues) {
  Install(TestDescription());
  CDBHandle object = Create();
  ASSERT_TRUE(object);
  struct Case {
    const WCHAR* item;
    const WCHAR* value;
    INT expected;
  };
  const Case cases[] = {
      {WT("density"), WT("25"), 1},     {WT("density"), WT("25.00"), 1},
      {WT("density"), WT("-5"), 1},     {WT("density"), WT("25.01"), 2},
      {WT("density"), WT("25.001"), 2}, {WT("density"), WT("-5.01"), 2},
      {WT("density"), WT("1."), 2},     {WT("density"), WT(".5"), 2},
      {WT("density"), WT("1,5"), 2},    {WT("density"), WT(""), 2},
      {WT("density"), WT(" 1"), 2},     {WT("count"), WT("99"), 1},
      {WT("count"), WT("100"), 2},      {WT("count"), WT("0"), 2},
      {WT("count"), WT("1.0"), 2},      {WT("count"), WT("99999999999999"), 2},
      {WT("name"), WT("abc"), 1},       {WT("name"), WT(""), 2},
      {WT("name"), WT("abcd"), 2},      {WT("switch"), WT("on"), 1},
      {WT("switch"), WT("On"), 2},      {WT("switch"), WT("on "), 2},
      {WT("missing"), WT("on"), -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_value_(object, c.item, c.value, 0), c.expected)
        << winapi_internal::ToUtf8(c.item) << "=" << winapi_internal::ToUtf8(c.value);
  }
  EXPECT_EQ(set_value_(object, WT("name"), nullptr, 0), -1);
  int not_an_object = 0;
  EXPECT_EQ(set_value_(&not_an_object, WT("name"), WT("a"), 0), -1);
  EXPECT_EQ(Value(object, WT("density")), WT("-5"));
  release_object_(object);
}

TEST_F(CapsDBModule, CurrentValuesFallBackToTheDefaultWhenReset) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_EQ(Value(object, WT("switch")), WT("off"));
  EXPECT_EQ(Value(object, WT("name")), WT("(null)"));  // no default: no value until set
  ASSERT_EQ(set_value_(object, WT("switch"), WT("on"), 0), 1);
  ASSERT_EQ(set_value_(object, WT("name"), WT("ab"), 0), 1);
  ASSERT_EQ(set_value_(object, WT("odd:name;x\\y"), WT("v"), 0), 1);
  EXPECT_EQ(Value(object, WT("switch")), WT("on"));
  EXPECT_EQ(reset_value_(object, WT("switch")), 1);
  EXPECT_EQ(reset_value_(object, WT("missing")), 0);
  EXPECT_EQ(Value(object, WT("switch")), WT("off"));
  // The names as one escaped record.
  EXPECT_EQ(reset_multi_(object, WT("name:odd\\cname\\rx\\\\y;")), 1);
  EXPECT_EQ(Value(object, WT("name")), WT("(null)"));
  EXPECT_EQ(Value(object, WT("odd:name;x\\y")), WT("d"));
  release_object_(object);
}

TEST_F(CapsDBModule, MultiValueTextSetsWhatTheModelAccepts) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_EQ(set_multi_(object, WT("{\"switch\":\"on\",\"name\":\"toolong\",\"unknown\":\"x\",")
                                   WT("\"count\":\"7\",\"density\":5}")),
            1);
  EXPECT_EQ(Value(object, WT("switch")), WT("on"));
  EXPECT_EQ(Value(object, WT("name")), WT("(null)"));
  EXPECT_EQ(Value(object, WT("count")), WT("7"));
  EXPECT_EQ(Value(object, WT("density")), WT("1.5"));
  EXPECT_EQ(set_multi_(object, WT("")), 1);
  EXPECT_EQ(set_multi_(object, WT("{\"a\"\"b\"}")), 0);
  EXPECT_EQ(set_multi_(object, WT("[1]")), 0);
  EXPECT_EQ(Value(object, WT("switch")), WT("on"));
  release_object_(object);
}

TEST_F(CapsDBModule, DeviceItemsTakeThePrinterDataValue) {
  Install(TestDescription());
  PrinterData data;
  data.values[WT("speed")] = WT("fast");
  data.values[WT("switch")] = WT("on");  // not a device item: not asked for
  CDB_DataAccess_S access = data.Access();
  CDBHandle object = Create(WT(""), &access);
  EXPECT_EQ(data.reads, 1);
  EXPECT_EQ(Value(object, WT("speed")), WT("fast"));
  EXPECT_EQ(Value(object, WT("switch")), WT("off"));
  ASSERT_EQ(set_value_(object, WT("speed"), WT("slow"), 0), 1);
  EXPECT_EQ(Value(object, WT("speed")), WT("slow"));
  reset_value_(object, WT("speed"));
  EXPECT_EQ(Value(object, WT("speed")), WT("fast"));
  // The record is the host's: the module keeps only the functions and the context.
  access = {};
  data.values[WT("speed")] = WT("warp");  // refused, the last device value stays
  EXPECT_EQ(update_now_(object, TRUE), CDB_UPDATE_NOTHING);
  EXPECT_THAT(DebugOutput(), HasSubstr("item speed does not accept"));
  data.values[WT("speed")] = WT("slow");
  EXPECT_EQ(update_now_(object, FALSE), 0u);
  EXPECT_EQ(Value(object, WT("speed")), WT("slow"));
  EXPECT_EQ(update_now_(nullptr, FALSE), CDB_UPDATE_FAILED);
  release_object_(object);
}

TEST_F(CapsDBModule, ItemRecordsHaveTheKindWhereTheHostReadsIt) {
  Install(TestDescription());
  CDBHandle object = Create();
  CDB_Item* density = get_item_(object, WT("density"));
  ASSERT_TRUE(density);
  EXPECT_EQ(Text(At<const WCHAR*>(density, 56)), WT("range"));
  const void* range = At<const void*>(density, 64);
  EXPECT_EQ(At<std::int32_t>(range, 4), -500);
  EXPECT_EQ(At<std::int32_t>(range, 8), 2500);
  EXPECT_EQ(At<std::uint32_t>(range, 16), 2u);
  EXPECT_EQ(Text(density->current_value), WT("1.5"));
  EXPECT_EQ(Text(density->label), WT("Density"));
  release_list_(density);

  set_value_(object, WT("name"), WT("ab"), 0);
  CDB_Item* name = get_item_(object, WT("name"));
  EXPECT_EQ(Text(At<const WCHAR*>(name, 56)), WT("string"));
  EXPECT_EQ(At<std::int32_t>(At<const void*>(name, 64), 4), 1);
  EXPECT_EQ(At<std::int32_t>(At<const void*>(name, 64), 8), 3);
  EXPECT_EQ(Text(name->current_value), WT("ab"));
  release_list_(name);

  auto* info = static_cast<CDB_Item*>(static_info_(object, WT("name")));
  EXPECT_EQ(info->current_value, nullptr);
  release_list_(info);
  CDB_Item* choice = get_item_(object, WT("switch"));
  EXPECT_THAT(Names(choice->allowed_values), ElementsAre(WT("on"), WT("off")));
  EXPECT_EQ(choice->allowed_count, 2u);
  release_list_(choice);
  EXPECT_THAT(TakeNames(static_cast<CDB_NameNode*>(data_items_(object, WT("switch")))),
              ElementsAre(WT("on"), WT("off")));
  EXPECT_EQ(data_items_(object, WT("name")), nullptr);
  EXPECT_EQ(get_item_(object, WT("missing")), nullptr);
  release_object_(object);
}

TEST_F(CapsDBModule, NameListsAndDisplayStrings) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_THAT(TakeNames(option_names_(object)), ElementsAre(WT("speed"), WT("switch")));
  EXPECT_THAT(TakeNames(attribute_names_(object)), ElementsAre(WT("speed")));
  EXPECT_THAT(TakeNames(extend_dlls_(object)), ElementsAre(WT("ext1.dll"), WT("ext2.dll")));
  struct Case {
    const WCHAR* first;
    const WCHAR* second;
    WString expected;
  };
  const Case cases[] = {
      {WT("switch"), nullptr, WT("Switch")},   {WT("switch"), WT("on"), WT("Switched on")},
      {WT("switch"), WT("off"), WT("(null)")}, {WT("name"), nullptr, WT("(null)")},
      {WT("missing"), nullptr, WT("(null)")},  {nullptr, nullptr, WT("(null)")}};
  for (const auto& c : cases) {
    WCHAR* text = display_string_(object, c.first, c.second);
    EXPECT_EQ(Text(text), c.expected)
        << winapi_internal::ToUtf8(Text(c.first)) << "/" << winapi_internal::ToUtf8(Text(c.second));
    release_stream_(text);
  }
  EXPECT_EQ(update_ext_psz_(WT("file.psz"), WT("driver")), 1);
  EXPECT_EQ(update_ext_psz_(WT("file.psz"), nullptr), 0);
  release_object_(object);
}

TEST_F(CapsDBModule, EverythingHandedOutIsReleasedExactlyOnce) {
  Install(TestDescription());
  CDBHandle object = Create();
  WCHAR* value = get_value_(object, WT("switch"));
  CDB_NameNode* names = feature_names_(object);
  CDB_Item* item = get_item_(object, WT("density"));
  WCHAR* model = model_name_(object);
  SampleCDB_Counts counts = Counts();
  EXPECT_EQ(counts.texts_handed_out, 2u);
  EXPECT_EQ(counts.lists_handed_out, 1u);
  EXPECT_EQ(counts.items_handed_out, 1u);
  EXPECT_EQ(counts.texts_released + counts.lists_released + counts.items_released, 0u);
  release_stream_(value);
  release_stream_(model);
  release_list_(names);
  release_list_(item);
  release_stream_(nullptr);  // the host may hand back a null text
  release_list_(nullptr);
  counts = Counts();
  EXPECT_EQ(counts.texts_released, 2u);
  EXPECT_EQ(counts.lists_released, 1u);
  EXPECT_EQ(counts.items_released, 1u);
  EXPECT_EQ(counts.bad_releases, 0u);
  EXPECT_THAT(DebugOutput(), IsEmpty());

  // A second release, or a release of a pointer the module did not hand out, is only counted.
  release_stream_(value);
  release_list_(names);
  WCHAR foreign[] = WT("x");
  release_stream_(foreign);
  release_object_(object);
  release_object_(object);
  counts = Counts();
  EXPECT_EQ(counts.bad_releases, 4u);
  EXPECT_EQ(counts.objects_created, 1u);
  EXPECT_EQ(counts.objects_released, 1u);
  EXPECT_THAT(DebugOutput(), HasSubstr("a text was released that is not handed out"));
}

TEST_F(CapsDBModule, UnloadingWithTextsOutstandingIsReported) {
  Install(TestDescription());
  CDBHandle object = Create();
  get_value_(object, WT("switch"));
  release_object_(object);
  FreeLibrary(library_);
  library_ = nullptr;
  EXPECT_THAT(DebugOutput(), HasSubstr("unloaded with 1 texts, 0 name lists, 0 item records and "
                                       "0 objects not released"));
}

struct VariantCase {
  const char* file;
  std::vector<const char*> missing;
};

class CapsDBModuleVariant : public CapsDBModule,
                            public ::testing::WithParamInterface<VariantCase> {};

TEST_P(CapsDBModuleVariant, LacksOnlyItsEntryPoints) {
  Install(TestDescription(), kVariants / GetParam().file);
  const char* all[] = {"CDB_CreateObject",
                       "CDB_ReleaseObject",
                       "CDB_GetExtendDLLFileNameList",
                       "CDB_GetFeatureNameList",
                       "CDB_GetOptionNameList",
                       "CDB_GetAttributeNameList",
                       "CDB_GetItemCurrentValue",
                       "CDB_GetItem",
                       "CDB_GetDisplayString",
                       "CDB_GetItemStaticInfo",
                       "CDB_GetDataItemList",
                       "CDB_SetItemCurrentValue",
                       "CDB_SetMultiItemCurrentValue",
                       "CDB_ResetItemCurrentValue",
                       "CDB_ResetMultiItemCurrentValue",
                       "CDB_DoUpdateNow",
                       "CDB_GetModelName",
                       "CDB_ReleaseList",
                       "CDB_ReleaseStream",
                       "CDB_UpdateExtPSZ"};
  for (const char* name : all) {
    const bool missing = std::find_if(GetParam().missing.begin(), GetParam().missing.end(),
                                      [&](const char* m) { return std::strcmp(m, name) == 0; }) !=
                         GetParam().missing.end();
    EXPECT_EQ(GetProcAddress(library_, name) == nullptr, missing) << name;
  }
  CDBHandle object = Create();
  EXPECT_TRUE(object);
  release_object_(object);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CapsDBModuleVariant,
    ::testing::Values(VariantCase{"tolvfxdb_no_update_ext_psz.dll", {"CDB_UpdateExtPSZ"}},
                      VariantCase{
                          "tolvfxdb_no_multi_values.dll",
                          {"CDB_SetMultiItemCurrentValue", "CDB_ResetMultiItemCurrentValue"}},
                      VariantCase{"tolvfxdb_no_release_stream.dll", {"CDB_ReleaseStream"}}));

TEST_F(CapsDBModule, ShippedModuleHasEveryEntryPoint) {
  Install(ReadJson(kShippedDescription));
  EXPECT_TRUE(update_ext_psz_ && set_multi_ && reset_multi_ && release_stream_ && create_ &&
              release_object_ && feature_names_ && option_names_ && attribute_names_ &&
              extend_dlls_ && get_value_ && get_item_ && display_string_ && static_info_ &&
              data_items_ && set_value_ && reset_value_ && update_now_ && model_name_ &&
              release_list_);
}

}  // namespace
}  // namespace faxapi
