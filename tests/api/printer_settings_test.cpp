#include "api/printer_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "api/fake_driver_settings.h"
#include "api/line_types.h"

namespace faxapi {
namespace {

using Items = std::map<WString, WString>;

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
         for (const WCHAR* key : kLineTypeItems) items[key] = WT("");
         return items;
       }(),
       0},
      {"second line, first extension incoming",
       {{WT("enablelinetype_g3_2"), WT("on")},
        {WT("enablelinetype_g3_1ex"), WT("on")},
        {WT("enablelinetype_g3_2ex"), WT("off")}},
       0x0004 | 0x0010 | 0x0020},
      {"second line, extensions missing", {{WT("enablelinetype_g3_2"), WT("on")}}, 0x0004 | 0x0020},
      {"third line, both extensions incoming",
       {{WT("enablelinetype_g3_3"), WT("on")},
        {WT("enablelinetype_g3_1ex"), WT("on")},
        {WT("enablelinetype_g3_3ex"), WT("on")}},
       0x0008 | 0x0010},
      {"extensions without their lines",
       {{WT("enablelinetype_g3_2"), WT("off")},
        {WT("enablelinetype_g3_1ex"), WT("on")},
        {WT("enablelinetype_g3_2ex"), WT("on")},
        {WT("enablelinetype_g3_3ex"), WT("off")}},
       0},
      {"g4", {{WT("enablelinetype_g4"), WT("on")}}, 0x0002 | 0x0040},
      {"g4 in capitals", {{WT("enablelinetype_g4"), WT("ON")}}, 0},
      {"switch with a trailing blank", {{WT("enableemail"), WT("on ")}}, 0},
      {"mail", {{WT("enableemail"), WT("on")}}, 0x0100 | 0x4000},
      {"ip fax over h323",
       {{WT("enableipfax"), WT("on")}, {WT("validprotocol"), WT("h323")}},
       0x0200},
      {"ip fax over sip",
       {{WT("enableipfax"), WT("on")}, {WT("validprotocol"), WT("sip")}},
       0x0400},
      {"ip fax over both",
       {{WT("enableipfax"), WT("on")}, {WT("validprotocol"), WT("h323andsip")}},
       0x0600},
      {"ip fax without protocol",
       {{WT("enableipfax"), WT("on")}, {WT("validprotocol"), WT("")}},
       0},
      {"protocol without ip fax",
       {{WT("enableipfax"), WT("off")}, {WT("validprotocol"), WT("sip")}},
       0},
      {"cloud fax", {{WT("enablelinetype_cloudfax"), WT("on")}}, 0x8000},
  };
  for (const auto& c : cases) EXPECT_EQ(EnabledLineTypeBits(c.items), c.bits) << c.what;
}

TEST(ReadDeviceSetting, ImportsTheDeviceSettingsBeforeEachRead) {
  testing::FakeDriverSettings settings;
  settings.items[WT("disabledirectaddress")] = WT("on");
  WString value;
  EXPECT_FALSE(ReadDeviceSetting(nullptr, WT("disabledirectaddress"), value));
  EXPECT_FALSE(ReadDeviceSetting(&settings, WT(""), value));
  EXPECT_EQ(settings.loads, 0);
  EXPECT_TRUE(ReadDeviceSetting(&settings, WT("disabledirectaddress"), value));
  EXPECT_EQ(value, WT("on"));
  EXPECT_FALSE(ReadDeviceSetting(&settings, WT("unknown"), value));
  EXPECT_EQ(settings.loads, 2);
}

TEST(ReadPrinterSetting, MakesNothingWithoutItsParts) {
  WString value;
  std::map<WString, WString> none;
  EXPECT_FALSE(ReadPrinterSetting(nullptr, nullptr, nullptr, WT("enableemail"), value));
  EXPECT_FALSE(ReadPrinterSettings(nullptr, nullptr, nullptr, none));
}

TEST(LineTypeName, NamesTheCodesOfTheTable) {
  const struct {
    std::int32_t code;
    const WCHAR* name;  // null: not in the table
  } cases[] = {
      {0, nullptr},
      {1, WT("g3")},
      {2, WT("g4")},
      {3, nullptr},
      {4, WT("g3_2")},
      {5, WT("g3_3")},
      {6, WT("g3in")},
      {7, WT("g3out")},
      {8, WT("isdn_g3")},
      {9, WT("internal")},
      {10, WT("mail")},
      {11, WT("h323")},
      {12, WT("sip")},
      {13, WT("machine_fax")},
      {14, WT("machine_mail")},
      {15, WT("machine_ipfax")},
      {16, WT("smtp_direct")},
      {17, WT("cloudfax")},
      {18, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    WString name;
    EXPECT_EQ(LineTypeName(c.code, name), c.name != nullptr) << c.code;
    EXPECT_EQ(name, c.name ? c.name : WT("")) << c.code;
  }
  WString kept = WT("g4");
  EXPECT_TRUE(LineTypeName(3, kept));  // an unknown code leaves the name as it was
  EXPECT_EQ(kept, WT("g4"));
}

}  // namespace
}  // namespace faxapi
