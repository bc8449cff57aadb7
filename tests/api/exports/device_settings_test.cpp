// The printer's stored device settings ("Device_Settings": a compressed settings text encoded by
// the job-code module) reach the settings that a session locks.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/sample_records.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/sample_jobcode.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr char kPrinter[] = "TOLVA FAX";
constexpr char kStored[] = "{\"enableemail\":\"off\",\"username\":\"stored \\/ user\"}";

std::optional<std::string> Inflate(const Bytes& record) {
  if (record.size() < 4) return std::nullopt;
  const uLongf stated = record[0] | record[1] << 8 | record[2] << 16 | uLongf{record[3]} << 24;
  std::string text(stated, '\0');
  uLongf size = stated;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, record.data() + 4,
                 record.size() - 4) != Z_OK) {
    return std::nullopt;
  }
  return text;
}

using Settings = std::map<std::string, std::string>;

// The record's flat settings text as a map; empty when it is no JSON object of texts.
Settings Parse(const std::string& text) {
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Settings settings;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
    ADD_FAILURE() << "not a settings text: " << text;
    return settings;
  }
  for (const std::string& name : root.getMemberNames()) settings[name] = root[name].asString();
  return settings;
}

void Store(const Bytes& bytes) {
  faxapi::testing::SetPrinterBytes(WT("TOLVA FAX"), WT("ui_scope::Device_Settings"), REG_BINARY,
                                   bytes);
}

// The settings text stored as the driver stores it: compressed, then encoded.
void StoreEncoded(const std::string& text) {
  Store(faxapi::testing::EncodeAsStoredValue(faxapi::testing::CompressedBlob(text)));
}

class DeviceSettings : public ::testing::Test {
 protected:
  void SetUp() override { faxapi::testing::InstallSampleDriver(); }

  // The forced-setting record of a session that sets its user ID and locks.
  std::string Locked() {
    IFXHANDLE handle = IfxOpenEx(kPrinter);
    EXPECT_NE(handle, nullptr);
    if (!handle) return {};
    EXPECT_EQ(IfxUserID(handle, "id7"), 0);
    EXPECT_EQ(IfxLock(handle), 0);
    const auto text =
        Inflate(faxapi::testing::SampleRecordBytes("api_forced_setting").value_or(Bytes()));
    EXPECT_EQ(IfxUnlock(handle), 0);
    EXPECT_EQ(IfxClose(handle), 0);
    return text.value_or("(no record)");
  }

  faxapi::testing::TestMachine machine_;
};

TEST_F(DeviceSettings, TheStoredValuesAreLocked) {
  const Settings before = Parse(Locked());
  ASSERT_EQ(before.at("enableemail"), "on");
  EXPECT_EQ(before.count("username"), 0u);

  StoreEncoded(kStored);
  Settings expected = before;
  expected["enableemail"] = "off";
  expected["username"] = "stored / user";
  EXPECT_EQ(Parse(Locked()), expected);
}

TEST_F(DeviceSettings, SettingsThatAreNotEncodedOrNotDecodedAreNotImported) {
  const std::string defaults = Locked();
  // Compressed but never encoded: the module refuses them.
  Store(faxapi::testing::CompressedBlob(kStored));
  EXPECT_EQ(Locked(), defaults);
  EXPECT_NE(defaults.find("\"enableemail\":\"on\""), std::string::npos) << defaults;
  // Encoded, but without the module nothing decodes.
  StoreEncoded(kStored);
  faxapi::testing::RemoveJobCodeModule();
  EXPECT_EQ(Locked(), defaults);
}

template <std::size_t N>
void Put(char (&slot)[N], const std::string& text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text.data(), std::min(text.size(), N));
}

// Setters of a session between which the stored device settings are imported again.
class StoredSettingsAndSetters : public faxapi::testing::SampleSession {
 protected:
  // The items that the session's lock writes; empty when it writes none.
  Json::Value LockedItems(IFXHANDLE handle) {
    EXPECT_EQ(IfxLock(handle), 0);
    return ForcedSettings().value_or(Json::Value());
  }
};

// Every call that imports the stored settings again leaves what a setter wrote before it, and
// imports the items that no setter wrote.
TEST_F(StoredSettingsAndSetters, AnImportKeepsWhatTheSessionSet) {
  IfxDocumentBoxRecord box{};
  Put(box.user_name, "reader");
  Put(box.password, "pw12");
  const struct {
    const char* name;
    std::function<int32_t(IFXHANDLE)> call;
    int32_t answer;
  } kCases[] = {
      {"IfxCoverPage", [](IFXHANDLE h) { return IfxCoverPage(h, 2, 1); }, 0},
      {"IfxDuplicate", [](IFXHANDLE h) { return IfxDuplicate(h, 1); }, 0},
      {"IfxLineType", [](IFXHANDLE h) { return IfxLineType(h, IFX_LINE_G3); }, 0},
      {"IfxSender", [](IFXHANDLE h) { return IfxSender(h, 1, "0444"); }, 0},
      {"IfxDocumentBox", [&](IFXHANDLE h) { return IfxDocumentBox(h, &box); }, 0},
      {"IfxSetSenderInfo", [](IFXHANDLE h) { return IfxSetSenderInfo(h, "12", ""); }, 0},
      {"refused IfxSetSenderInfo", [](IFXHANDLE h) { return IfxSetSenderInfo(h, "50001", ""); }, 2},
  };
  StoreEncoded("{\"usercode\":\"9999\",\"userid\":\"stored\",\"enableemail\":\"off\"}");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const IFXHANDLE h = IfxOpenEx(kPrinter);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(IfxUserCode(h, "1234"), 0);
    EXPECT_EQ(c.call(h), c.answer);
    const Json::Value items = LockedItems(h);
    EXPECT_EQ(items["usercode"].asString(), "1234");
    EXPECT_EQ(items["userid"].asString(), "stored");
    EXPECT_EQ(items["enableemail"].asString(), "off");
    EXPECT_EQ(IfxUnlock(h), 0);
    EXPECT_EQ(IfxClose(h), 0);
  }
}

// The password of the document box stays through the import of a refused sender information;
// the values of a setter that failed are not kept.
TEST_F(StoredSettingsAndSetters, OnlyWhatASetterSetWithSuccessIsKept) {
  StoreEncoded(
      "{\"documentserver_password\":\"stored\",\"email_notify\":\"off\","
      "\"disabledirectaddress\":\"on\"}");
  IfxDocumentBoxRecord box{};
  Put(box.user_name, "reader");
  Put(box.password, "pw12");
  EXPECT_EQ(IfxDocumentBox(handle_, &box), 0);
  EXPECT_EQ(IfxSetSenderInfo(handle_, "50001", ""), 2);
  // Refused, as typed-in addresses are disabled, after it wrote "email_notify".
  EXPECT_EQ(IfxMailNotification(handle_, 0, "reader@example.com"), 2);
  EXPECT_EQ(IfxCoverPage(handle_, 2, 1), 0);
  const Json::Value items = LockedItems(handle_);
  EXPECT_EQ(items["documentserver_password"].asString(), "pw12");
  EXPECT_EQ(items["username"].asString(), "reader");
  EXPECT_EQ(items["email_notify"].asString(), "off");
}

}  // namespace
