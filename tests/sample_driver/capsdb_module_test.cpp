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

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : u"(null)"; }

std::vector<std::u16string> Names(const CDB_NameNode* list) {
  std::vector<std::u16string> names;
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
  std::map<std::u16string, std::u16string> values;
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
    library_ = LoadLibraryExW(u"C:\\Driver\\tolvfxdb.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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

  CDBHandle Create(const char16_t* model = u"", CDB_DataAccess_S* access = nullptr) {
    return create_(model, access, nullptr, u"user", 0, 0, nullptr);
  }

  // The value as a text, released at once.
  std::u16string Value(CDBHandle object, const char16_t* name) {
    WCHAR* value = get_value_(object, name);
    const std::u16string text = Text(value);
    release_stream_(value);
    return text;
  }

  std::vector<std::u16string> TakeNames(CDB_NameNode* list) {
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
  const std::vector<std::u16string> used = {
      // line types and what the printer offers
      u"enablelinetype_g3_1ex", u"enablelinetype_g3_2", u"enablelinetype_g3_2ex",
      u"enablelinetype_g3_3", u"enablelinetype_g3_3ex", u"enablelinetype_g4",
      u"enablelinetype_cloudfax", u"enableemail", u"enableipfax", u"validprotocol",
      u"disabledirectaddress", u"maxaddress", u"destination", u"displaylanguage",
      u"enabledocumentbox", u"userauthentication", u"qvm", u"controllerplatformtype",
      // written by the setters and the groups
      u"coverletterprint", u"coverletter_to_type", u"coverletter_date", u"coverletter_from_company",
      u"coverletter_from_department", u"coverletter_from_contact",
      u"coverletter_from_telephonenumber", u"coverletter_from_faxnumber", u"coverletter_to_company",
      u"coverletter_to_department", u"coverletter_to_contact", u"coverletter_to_honorific",
      u"coverletter_message", u"coverletter_message_text", u"coverletter_path", u"destination_list",
      u"faxjobtype", u"saveimage", u"saveimage_nametype", u"saveimage_fullpath",
      u"saveimage_folderpath", u"sendtodocumentserver", u"username", u"documentserver_filename",
      u"documentserver_password", u"email_notify", u"email_notify_erroronly", u"email_destination",
      u"email_deviceaddress_text", u"email_specifydestination_text", u"sendernumber",
      u"protectioncode", u"scheduledfax", u"scheduledfax_hour24", u"scheduledfax_minute",
      u"faxheaderprint", u"usercode", u"userid", u"trackid",
      // job codes
      u"billingcode", u"loginpassword", u"loginusername",
      // per-user settings
      u"coverletter_list", u"loginusername_type", u"userid_type", u"faxheaderprint_type",
      u"preview", u"twosidedprint", u"linetype", u"disablesmtp", u"machineaddress", u"sendtype",
      u"addressbook_searchtype", u"addressbook_machineaddress", u"addressbook_sendtype",
      u"addressbook_nametype", u"addressbook_path", u"addressbook_list", u"scheduledfax_ampm",
      u"scheduledfax_hour12"};
  for (const auto& model : description["models"].getMemberNames()) {
    const std::u16string wide_model = winapi_internal::FromUtf8(model);
    CDBHandle object = Create(wide_model.c_str());
    ASSERT_TRUE(object) << model << DebugOutput();
    const auto names = TakeNames(feature_names_(object));
    for (const auto& item : used) EXPECT_THAT(names, Contains(item)) << model;
    EXPECT_EQ(Value(object, u"maxaddress").empty(), false);
    release_object_(object);
  }
  CDBHandle object = Create();
  EXPECT_EQ(Value(object, u"coverletter_list"), u"");  // the per-user default needs a value
  EXPECT_EQ(Value(object, u"userauthentication"), u"off");
  WCHAR* model = model_name_(object);
  EXPECT_EQ(Text(model), u"TOLVA FX-3000");
  release_stream_(model);
  release_object_(object);
}

TEST_F(CapsDBModule, UnknownModelOrFaultyDescriptionIsRefused) {
  Json::Value description = TestDescription();
  description["models"]["Broken"]["items"]["x"] = Json::objectValue;  // no kind
  Install(description);
  EXPECT_FALSE(Create(u"Unknown"));
  EXPECT_THAT(DebugOutput(), HasSubstr("unknown model Unknown"));
  EXPECT_FALSE(Create(u"Broken"));
  EXPECT_THAT(DebugOutput(), HasSubstr("item x: kind must be"));
  CDBHandle smaller = Create(u"Smaller");
  ASSERT_TRUE(smaller);
  EXPECT_THAT(TakeNames(feature_names_(smaller)),
              ElementsAre(u"density", u"extra", u"name", u"odd:name;x\\y", u"speed", u"switch"));
  release_object_(smaller);
}

TEST_F(CapsDBModule, ValuesMustFitKindLimitsAndAllowedValues) {
  Install(TestDescription());
  CDBHandle object = Create();
  ASSERT_TRUE(object);
  struct Case {
    const char16_t* item;
    const char16_t* value;
    INT expected;
  };
  const Case cases[] = {
      {u"density", u"25", 1},     {u"density", u"25.00", 1},
      {u"density", u"-5", 1},     {u"density", u"25.01", 2},
      {u"density", u"25.001", 2}, {u"density", u"-5.01", 2},
      {u"density", u"1.", 2},     {u"density", u".5", 2},
      {u"density", u"1,5", 2},    {u"density", u"", 2},
      {u"density", u" 1", 2},     {u"count", u"99", 1},
      {u"count", u"100", 2},      {u"count", u"0", 2},
      {u"count", u"1.0", 2},      {u"count", u"99999999999999", 2},
      {u"name", u"abc", 1},       {u"name", u"", 2},
      {u"name", u"abcd", 2},      {u"switch", u"on", 1},
      {u"switch", u"On", 2},      {u"switch", u"on ", 2},
      {u"missing", u"on", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_value_(object, c.item, c.value, 0), c.expected)
        << winapi_internal::ToUtf8(c.item) << "=" << winapi_internal::ToUtf8(c.value);
  }
  EXPECT_EQ(set_value_(object, u"name", nullptr, 0), -1);
  int not_an_object = 0;
  EXPECT_EQ(set_value_(&not_an_object, u"name", u"a", 0), -1);
  EXPECT_EQ(Value(object, u"density"), u"-5");
  release_object_(object);
}

TEST_F(CapsDBModule, CurrentValuesFallBackToTheDefaultWhenReset) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_EQ(Value(object, u"switch"), u"off");
  EXPECT_EQ(Value(object, u"name"), u"(null)");  // no default: no value until set
  ASSERT_EQ(set_value_(object, u"switch", u"on", 0), 1);
  ASSERT_EQ(set_value_(object, u"name", u"ab", 0), 1);
  ASSERT_EQ(set_value_(object, u"odd:name;x\\y", u"v", 0), 1);
  EXPECT_EQ(Value(object, u"switch"), u"on");
  EXPECT_EQ(reset_value_(object, u"switch"), 1);
  EXPECT_EQ(reset_value_(object, u"missing"), 0);
  EXPECT_EQ(Value(object, u"switch"), u"off");
  // The names as one escaped record.
  EXPECT_EQ(reset_multi_(object, u"name:odd\\cname\\rx\\\\y;"), 1);
  EXPECT_EQ(Value(object, u"name"), u"(null)");
  EXPECT_EQ(Value(object, u"odd:name;x\\y"), u"d");
  release_object_(object);
}

TEST_F(CapsDBModule, MultiValueTextSetsWhatTheModelAccepts) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_EQ(set_multi_(object,
                       u"{\"switch\":\"on\",\"name\":\"toolong\",\"unknown\":\"x\","
                       u"\"count\":\"7\",\"density\":5}"),
            1);
  EXPECT_EQ(Value(object, u"switch"), u"on");
  EXPECT_EQ(Value(object, u"name"), u"(null)");
  EXPECT_EQ(Value(object, u"count"), u"7");
  EXPECT_EQ(Value(object, u"density"), u"1.5");
  EXPECT_EQ(set_multi_(object, u""), 1);
  EXPECT_EQ(set_multi_(object, u"{\"a\"\"b\"}"), 0);
  EXPECT_EQ(set_multi_(object, u"[1]"), 0);
  EXPECT_EQ(Value(object, u"switch"), u"on");
  release_object_(object);
}

TEST_F(CapsDBModule, DeviceItemsTakeThePrinterDataValue) {
  Install(TestDescription());
  PrinterData data;
  data.values[u"speed"] = u"fast";
  data.values[u"switch"] = u"on";  // not a device item: not asked for
  CDB_DataAccess_S access = data.Access();
  CDBHandle object = Create(u"", &access);
  EXPECT_EQ(data.reads, 1);
  EXPECT_EQ(Value(object, u"speed"), u"fast");
  EXPECT_EQ(Value(object, u"switch"), u"off");
  ASSERT_EQ(set_value_(object, u"speed", u"slow", 0), 1);
  EXPECT_EQ(Value(object, u"speed"), u"slow");
  reset_value_(object, u"speed");
  EXPECT_EQ(Value(object, u"speed"), u"fast");
  // The record is the host's: the module keeps only the functions and the context.
  access = {};
  data.values[u"speed"] = u"warp";  // refused, the last device value stays
  EXPECT_EQ(update_now_(object, TRUE), CDB_UPDATE_NOTHING);
  EXPECT_THAT(DebugOutput(), HasSubstr("item speed does not accept"));
  data.values[u"speed"] = u"slow";
  EXPECT_EQ(update_now_(object, FALSE), 0u);
  EXPECT_EQ(Value(object, u"speed"), u"slow");
  EXPECT_EQ(update_now_(nullptr, FALSE), CDB_UPDATE_FAILED);
  release_object_(object);
}

TEST_F(CapsDBModule, ItemRecordsHaveTheKindWhereTheHostReadsIt) {
  Install(TestDescription());
  CDBHandle object = Create();
  CDB_Item* density = get_item_(object, u"density");
  ASSERT_TRUE(density);
  EXPECT_EQ(Text(At<const WCHAR*>(density, 56)), u"range");
  const void* range = At<const void*>(density, 64);
  EXPECT_EQ(At<std::int32_t>(range, 4), -500);
  EXPECT_EQ(At<std::int32_t>(range, 8), 2500);
  EXPECT_EQ(At<std::uint32_t>(range, 16), 2u);
  EXPECT_EQ(Text(density->current_value), u"1.5");
  EXPECT_EQ(Text(density->label), u"Density");
  release_list_(density);

  set_value_(object, u"name", u"ab", 0);
  CDB_Item* name = get_item_(object, u"name");
  EXPECT_EQ(Text(At<const WCHAR*>(name, 56)), u"string");
  EXPECT_EQ(At<std::int32_t>(At<const void*>(name, 64), 4), 1);
  EXPECT_EQ(At<std::int32_t>(At<const void*>(name, 64), 8), 3);
  EXPECT_EQ(Text(name->current_value), u"ab");
  release_list_(name);

  auto* info = static_cast<CDB_Item*>(static_info_(object, u"name"));
  EXPECT_EQ(info->current_value, nullptr);
  release_list_(info);
  CDB_Item* choice = get_item_(object, u"switch");
  EXPECT_THAT(Names(choice->allowed_values), ElementsAre(u"on", u"off"));
  EXPECT_EQ(choice->allowed_count, 2u);
  release_list_(choice);
  EXPECT_THAT(TakeNames(static_cast<CDB_NameNode*>(data_items_(object, u"switch"))),
              ElementsAre(u"on", u"off"));
  EXPECT_EQ(data_items_(object, u"name"), nullptr);
  EXPECT_EQ(get_item_(object, u"missing"), nullptr);
  release_object_(object);
}

TEST_F(CapsDBModule, NameListsAndDisplayStrings) {
  Install(TestDescription());
  CDBHandle object = Create();
  EXPECT_THAT(TakeNames(option_names_(object)), ElementsAre(u"speed", u"switch"));
  EXPECT_THAT(TakeNames(attribute_names_(object)), ElementsAre(u"speed"));
  EXPECT_THAT(TakeNames(extend_dlls_(object)), ElementsAre(u"ext1.dll", u"ext2.dll"));
  struct Case {
    const char16_t* first;
    const char16_t* second;
    std::u16string expected;
  };
  const Case cases[] = {{u"switch", nullptr, u"Switch"},  {u"switch", u"on", u"Switched on"},
                        {u"switch", u"off", u"(null)"},   {u"name", nullptr, u"(null)"},
                        {u"missing", nullptr, u"(null)"}, {nullptr, nullptr, u"(null)"}};
  for (const auto& c : cases) {
    WCHAR* text = display_string_(object, c.first, c.second);
    EXPECT_EQ(Text(text), c.expected)
        << winapi_internal::ToUtf8(Text(c.first)) << "/" << winapi_internal::ToUtf8(Text(c.second));
    release_stream_(text);
  }
  EXPECT_EQ(update_ext_psz_(u"file.psz", u"driver"), 1);
  EXPECT_EQ(update_ext_psz_(u"file.psz", nullptr), 0);
  release_object_(object);
}

TEST_F(CapsDBModule, EverythingHandedOutIsReleasedExactlyOnce) {
  Install(TestDescription());
  CDBHandle object = Create();
  WCHAR* value = get_value_(object, u"switch");
  CDB_NameNode* names = feature_names_(object);
  CDB_Item* item = get_item_(object, u"density");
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
  WCHAR foreign[] = u"x";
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
  get_value_(object, u"switch");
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
