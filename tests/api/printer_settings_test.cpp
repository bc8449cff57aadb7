#include "api/printer_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/fake_driver_settings.h"
#include "api/line_types.h"

namespace faxapi {
namespace {

using Items = std::map<std::u16string, std::u16string>;

TEST(EnabledLineTypeBits, FollowTheItems) {
  const struct {
    const char* what;
    Items items;
    std::int32_t bits;
  } cases[] = {
      {"nothing enabled", {}, 0},
      {"every item empty",
       [] {
         Items items;
         for (const char16_t* key : kLineTypeItems) items[key] = u"";
         return items;
       }(),
       0},
      {"second line, first extension incoming",
       {{u"enablelinetype_g3_2", u"on"},
        {u"enablelinetype_g3_1ex", u"on"},
        {u"enablelinetype_g3_2ex", u"off"}},
       0x0004 | 0x0010 | 0x0020},
      {"second line, extensions missing", {{u"enablelinetype_g3_2", u"on"}}, 0x0004 | 0x0020},
      {"third line, both extensions incoming",
       {{u"enablelinetype_g3_3", u"on"},
        {u"enablelinetype_g3_1ex", u"on"},
        {u"enablelinetype_g3_3ex", u"on"}},
       0x0008 | 0x0010},
      {"extensions without their lines",
       {{u"enablelinetype_g3_2", u"off"},
        {u"enablelinetype_g3_1ex", u"on"},
        {u"enablelinetype_g3_2ex", u"on"},
        {u"enablelinetype_g3_3ex", u"off"}},
       0},
      {"g4", {{u"enablelinetype_g4", u"on"}}, 0x0002 | 0x0040},
      {"g4 in capitals", {{u"enablelinetype_g4", u"ON"}}, 0},
      {"switch with a trailing blank", {{u"enableemail", u"on "}}, 0},
      {"mail", {{u"enableemail", u"on"}}, 0x0100 | 0x4000},
      {"ip fax over h323", {{u"enableipfax", u"on"}, {u"validprotocol", u"h323"}}, 0x0200},
      {"ip fax over sip", {{u"enableipfax", u"on"}, {u"validprotocol", u"sip"}}, 0x0400},
      {"ip fax over both", {{u"enableipfax", u"on"}, {u"validprotocol", u"h323andsip"}}, 0x0600},
      {"ip fax without protocol", {{u"enableipfax", u"on"}, {u"validprotocol", u""}}, 0},
      {"protocol without ip fax", {{u"enableipfax", u"off"}, {u"validprotocol", u"sip"}}, 0},
      {"cloud fax", {{u"enablelinetype_cloudfax", u"on"}}, 0x8000},
  };
  for (const auto& c : cases) EXPECT_EQ(EnabledLineTypeBits(c.items), c.bits) << c.what;
}

TEST(ReadDeviceSetting, ImportsTheDeviceSettingsBeforeEachRead) {
  testing::FakeDriverSettings settings;
  settings.items[u"disabledirectaddress"] = u"on";
  std::u16string value;
  EXPECT_FALSE(ReadDeviceSetting(nullptr, u"disabledirectaddress", value));
  EXPECT_FALSE(ReadDeviceSetting(&settings, u"", value));
  EXPECT_EQ(settings.loads, 0);
  EXPECT_TRUE(ReadDeviceSetting(&settings, u"disabledirectaddress", value));
  EXPECT_EQ(value, u"on");
  EXPECT_FALSE(ReadDeviceSetting(&settings, u"unknown", value));
  EXPECT_EQ(settings.loads, 2);
}

TEST(ReadPrinterSetting, MakesNothingWithoutItsParts) {
  std::u16string value;
  std::map<std::u16string, std::u16string> none;
  EXPECT_FALSE(ReadPrinterSetting(nullptr, nullptr, nullptr, u"enableemail", value));
  EXPECT_FALSE(ReadPrinterSettings(nullptr, nullptr, nullptr, none));
}

TEST(LineTypeName, NamesTheCodesOfTheTable) {
  const struct {
    std::int32_t code;
    const char16_t* name;  // null: not in the table
  } cases[] = {
      {0, nullptr},           {1, u"g3"},           {2, u"g4"},
      {3, nullptr},           {4, u"g3_2"},         {5, u"g3_3"},
      {6, u"g3in"},           {7, u"g3out"},        {8, u"isdn_g3"},
      {9, u"internal"},       {10, u"mail"},        {11, u"h323"},
      {12, u"sip"},           {13, u"machine_fax"}, {14, u"machine_mail"},
      {15, u"machine_ipfax"}, {16, u"smtp_direct"}, {17, u"cloudfax"},
      {18, nullptr},          {-1, nullptr},
  };
  for (const auto& c : cases) {
    std::u16string name;
    EXPECT_EQ(LineTypeName(c.code, name), c.name != nullptr) << c.code;
    EXPECT_EQ(name, c.name ? c.name : u"") << c.code;
  }
  std::u16string kept = u"g4";
  EXPECT_TRUE(LineTypeName(3, kept));  // an unknown code leaves the name as it was
  EXPECT_EQ(kept, u"g4");
}

}  // namespace
}  // namespace faxapi
