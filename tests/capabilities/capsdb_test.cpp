#include "capabilities/capsdb.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/capsdb_dll.h"
#include "capabilities/dummy_capsdb.h"
#include "capsdb_fixture.h"
#include "core/system_environment.h"

namespace faxapi {
namespace {

using testing::CapsDBFixture;
using testing::kCapsDBProbe;
using testing::kCapsDBVariants;
using testing::kPrinter;
using testing::kSampleDriver;
using testing::PrinterValue;
using testing::SetPrinterBytes;
using testing::SetPrinterDword;
using testing::SetPrinterText;
using testing::Text;

class CapsDBOverProbe : public CapsDBFixture {
 protected:
  void SetUp() override { Install(kCapsDBProbe, model_); }

  // Over a binder of the test's own, so that the module stays loaded after the wrapper is gone.
  std::unique_ptr<CapsDB> Make(CapsDBEventHook* hook = nullptr) {
    if (!binder_) binder_.reset(CapsDBBinder::Create(config_));
    return std::unique_ptr<CapsDB>(
        CapsDB::Create(config_, &lock_, printer_.get(), binder_.get(), &options_, hook));
  }

  void TearDown() override {
    binder_.reset();
    CapsDBFixture::TearDown();
  }

  const WCHAR* model_ = testing::kModel;
  std::unique_ptr<CapsDBDll> binder_;
};

TEST_F(CapsDBOverProbe, CreateRefusesMissingHostObjects) {
  EXPECT_FALSE(CapsDB::Create(nullptr, &lock_, printer_.get(), nullptr, &options_, nullptr));
  EXPECT_FALSE(CapsDB::Create(config_, nullptr, printer_.get(), nullptr, &options_, nullptr));
  EXPECT_FALSE(CapsDB::Create(config_, &lock_, nullptr, nullptr, &options_, nullptr));
  EXPECT_FALSE(CapsDB::Create(config_, &lock_, printer_.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<CapsDB> caps_db(
      CapsDB::Create(config_, &lock_, printer_.get(), nullptr, &options_, nullptr));
  EXPECT_TRUE(caps_db);
  EXPECT_FALSE(CapsDBLoaded());  // connected only on first use
}

TEST_F(CapsDBOverProbe, ConnectsOnFirstUseWithTheModelTheUserAndTheCallbacks) {
  auto* hook = reinterpret_cast<CapsDBEventHook*>(0x1234);
  auto caps_db = Make(hook);
  ASSERT_TRUE(caps_db);
  ProbeState& probe = Probe();
  EXPECT_EQ(probe.create_calls, 0);
  EXPECT_EQ(Text(caps_db->GetModelName()), WT("probe model"));
  EXPECT_TRUE(caps_db->GetFeatureNameList());
  ASSERT_EQ(probe.create_calls, 1);

  const ProbeCreateCall& call = probe.creates[0];
  EXPECT_FALSE(call.model_null);
  EXPECT_EQ(WString(call.model), testing::kModel);
  EXPECT_EQ(WString(call.user_name), SystemEnvironment().GetUserName(false));
  EXPECT_EQ(call.flag, 0);  // flags 46 lack 0x1
  EXPECT_EQ(call.reserved, 0);
  EXPECT_EQ(call.event_hook, hook);

  // The records are gone; the functions and their context stay usable.
  void* context = call.data_access.context;
  ASSERT_TRUE(context);
  EXPECT_EQ(call.printer_info.context, context);
  EXPECT_TRUE(call.data_access.ReadValue);
  EXPECT_FALSE(call.data_access.WriteValue);  // the printer is not open with full access
  EXPECT_FALSE(call.printer_info.reserved);
  WCHAR* printer_name = call.printer_info.GetPrinterName(context);
  EXPECT_EQ(WString(printer_name), kPrinter);
  call.printer_info.FreeText(printer_name);
  WCHAR* driver_name = call.printer_info.GetDriverName(context);
  EXPECT_EQ(WString(driver_name), testing::kFaxDriverName);
  call.printer_info.FreeText(driver_name);
  std::vector<BYTE> buffer(64);
  DWORD needed = 0;
  EXPECT_EQ(
      call.data_access.ReadValue(context, WT("common_scope::PDL"), buffer.data(), 64, &needed), 1);
  EXPECT_EQ(needed, 14u);  // "TELDOC" and its NUL
}

TEST_F(CapsDBOverProbe, CreateObjectFlagFollowsTheOptions) {
  options_.flags = MetaDataOptions::kCreateObjectFlag;
  auto caps_db = Make();
  ASSERT_TRUE(caps_db->GetModelName());
  EXPECT_EQ(Probe().creates[0].flag, 1);
}

class CapsDBWithoutModel : public CapsDBOverProbe {
 protected:
  CapsDBWithoutModel() { model_ = nullptr; }
};

TEST_F(CapsDBWithoutModel, AMissingModelNameIsPassedAsEmptyText) {
  auto caps_db = Make();
  ASSERT_TRUE(caps_db->GetModelName());
  EXPECT_FALSE(Probe().creates[0].model_null);
  EXPECT_EQ(WString(Probe().creates[0].model), WT(""));
}

TEST_F(CapsDBOverProbe, AFailedConnectionAnswersNothingAndIsTriedAgain) {
  auto caps_db = Make();
  Probe().refuse_create = true;
  EXPECT_FALSE(caps_db->GetFeatureNameList());
  EXPECT_FALSE(caps_db->GetItemCurrentValue(WT("copies")));
  EXPECT_FALSE(caps_db->GetModelName());
  EXPECT_FALSE(caps_db->SetItemCurrentValue(WT("copies"), WT("2"), 0));
  EXPECT_FALSE(caps_db->SetMultiItemCurrentValue(WT("{}")));
  EXPECT_EQ(caps_db->DoUpdateNow(true), CDB_UPDATE_FAILED);
  EXPECT_EQ(Probe().create_calls, 6);
  EXPECT_EQ(Probe().update_calls, 0);
  Probe().refuse_create = false;
  EXPECT_TRUE(caps_db->GetModelName());
  EXPECT_EQ(Probe().create_calls, 7);
}

TEST_F(CapsDBOverProbe, NameListsAndModelNameAreAskedOnceWhenTheyCame) {
  auto caps_db = Make();
  CDB_NameNode* features = caps_db->GetFeatureNameList();
  ASSERT_TRUE(features);
  EXPECT_EQ(caps_db->GetFeatureNameList(), features);
  EXPECT_TRUE(caps_db->GetOptionNameList() && caps_db->GetOptionNameList());
  EXPECT_TRUE(caps_db->GetAttributeNameList() && caps_db->GetAttributeNameList());
  EXPECT_EQ(caps_db->GetModelName(), caps_db->GetModelName());
  ProbeState& probe = Probe();
  EXPECT_EQ(probe.feature_list_calls, 1);
  EXPECT_EQ(probe.option_list_calls, 1);
  EXPECT_EQ(probe.attribute_list_calls, 1);
  EXPECT_EQ(probe.model_name_calls, 1);
  // The extension list is the caller's and not kept.
  CDB_NameNode* extensions = caps_db->GetExtendDLLFileNameList();
  ASSERT_TRUE(extensions);
  caps_db->ReleaseList(extensions);
  caps_db.reset();
  EXPECT_EQ(probe.lists_released, probe.lists_out);
  EXPECT_EQ(probe.texts_released, probe.texts_out);
  EXPECT_EQ(probe.objects_released, 1);
}

TEST_F(CapsDBOverProbe, ANullNameListIsAskedForAgain) {
  auto caps_db = Make();
  Probe().name_lists_null = true;
  EXPECT_FALSE(caps_db->GetFeatureNameList());
  EXPECT_FALSE(caps_db->GetFeatureNameList());
  EXPECT_EQ(Probe().feature_list_calls, 2);
}

TEST_F(CapsDBOverProbe, AValueIsSetOnlyWhenTheModuleAnswersOne) {
  auto caps_db = Make();
  for (const auto& [answer, set] :
       std::vector<std::pair<INT, bool>>{{1, true}, {2, false}, {-1, false}, {0, false}}) {
    Probe().set_result = answer;
    EXPECT_EQ(caps_db->SetItemCurrentValue(WT("copies"), WT("2"), 7), set) << answer;
    EXPECT_EQ(Probe().last_set_flag, 7);
  }
  Probe().multi_result = 0;
  EXPECT_FALSE(caps_db->SetMultiItemCurrentValue(WT("{}")));
  EXPECT_FALSE(caps_db->ResetMultiItemCurrentValue(WT("copies;")));
  EXPECT_FALSE(caps_db->ResetItemCurrentValue(WT("copies")));
  Probe().multi_result = 2;  // any answer but 0 is true
  EXPECT_TRUE(caps_db->SetMultiItemCurrentValue(WT("{}")));
  EXPECT_TRUE(caps_db->ResetMultiItemCurrentValue(WT("copies;")));
  EXPECT_TRUE(caps_db->ResetItemCurrentValue(WT("copies")));
}

TEST_F(CapsDBOverProbe, AFailedForcedReconnectKeepsTheOldObjectAndItsCallbacks) {
  auto caps_db = Make();
  const WCHAR* features = reinterpret_cast<const WCHAR*>(caps_db->GetFeatureNameList());
  ASSERT_TRUE(features);
  ProbeState& probe = Probe();
  // The module has had a database made over the dummy of its context.
  const ProbeCreateCall& first = probe.creates[0];
  auto* first_context = static_cast<CapsDBCallbackContext*>(first.data_access.context);
  first.printer_info.GetPaperDatabase(first_context, WT("FIRST"), nullptr);
  DummyCapsDB* dummy = first_context->dummy;
  ASSERT_TRUE(dummy);

  EXPECT_FALSE(caps_db->Reconnect(nullptr));
  EXPECT_EQ(probe.create_calls, 1);
  EXPECT_FALSE(caps_db->Reconnect(WT("refused")));
  EXPECT_EQ(probe.create_calls, 2);
  EXPECT_EQ(probe.objects_released, 0);
  EXPECT_EQ(reinterpret_cast<const WCHAR*>(caps_db->GetFeatureNameList()), features);
  EXPECT_EQ(probe.create_calls, 2);  // still connected

  // The old object's callbacks still reach its context, with what was made for it.
  EXPECT_NE(probe.creates[1].data_access.context, first_context);
  EXPECT_EQ(first_context->dummy, dummy);
  EXPECT_EQ(Text(dummy->GetModelName()), WT("FIRST"));
  WCHAR* name = first.printer_info.GetPrinterName(first_context);
  EXPECT_EQ(WString(name), kPrinter);
  first.printer_info.FreeText(name);

  // A reconnect that succeeds replaces the object and its caches.
  EXPECT_TRUE(caps_db->Reconnect(WT("other model")));
  EXPECT_EQ(WString(probe.creates[2].model), WT("other model"));
  EXPECT_EQ(probe.objects_released, 1);
  EXPECT_EQ(probe.last_released, first.object);
  EXPECT_EQ(probe.lists_released, 1);
  EXPECT_TRUE(caps_db->GetFeatureNameList());
  EXPECT_EQ(probe.feature_list_calls, 2);
}

TEST_F(CapsDBOverProbe, UpdateExtPSZNeedsTheEntryPoint) {
  auto binder = Make();  // CapsDBBinder: not looked up
  EXPECT_FALSE(binder->UpdateExtPSZ(WT("ext.psz")));
  std::unique_ptr<CapsDB> owning(
      CapsDB::Create(config_, &lock_, printer_.get(), nullptr, &options_, nullptr));
  EXPECT_TRUE(owning->UpdateExtPSZ(WT("ext.psz")));
  EXPECT_EQ(WString(Probe().last_driver_name), testing::kFaxDriverName);
  Probe().update_ext_result = 2;
  EXPECT_FALSE(owning->UpdateExtPSZ(WT("ext.psz")));
}

// The upgraded bidirectional settings, as the upgrade leaves them.
class CapsDBUpdate : public CapsDBOverProbe {
 protected:
  void SetUp() override {
    CapsDBOverProbe::SetUp();
    SetPrinterBytes(kPrinter, WT("ui_scope::Upgrade_Bidi_Settings"), REG_BINARY, {1, 2, 3});
    SetPrinterText(kPrinter, WT("common_scope::Upgrade_Bidi_ModelName"), WT("OLD MODEL"));
    SetPrinterDword(kPrinter, WT("common_scope::Upgrade_Bidi_Worked"), 1);
  }
  static bool HandedOver() {
    const auto worked = PrinterValue(kPrinter, WT("common_scope::Upgrade_Bidi_Worked"));
    const bool cleared = !PrinterValue(kPrinter, WT("ui_scope::Upgrade_Bidi_Settings")) &&
                         !PrinterValue(kPrinter, WT("common_scope::Upgrade_Bidi_ModelName"));
    const bool zero = worked && worked->type == REG_DWORD &&
                      worked->bytes == std::vector<std::uint8_t>{0, 0, 0, 0};
    EXPECT_EQ(cleared, zero);
    return cleared && zero;
  }
};

TEST_F(CapsDBUpdate, HandsOverOnlyWhenAskedAndSomethingWasUpdated) {
  struct Case {
    bool flag;
    DWORD status;
    bool handed_over;
  };
  for (const Case& c : {Case{false, 0, false}, Case{true, 5, false}, Case{true, 6, false},
                        Case{false, 1, false}, Case{true, 0, true}}) {
    auto caps_db = Make();
    Probe().update_status = c.status;
    const int feature_calls = Probe().feature_list_calls;
    const int model_calls = Probe().model_name_calls;
    EXPECT_EQ(caps_db->DoUpdateNow(c.flag), c.status);
    EXPECT_EQ(Probe().last_update_flag, c.flag ? TRUE : FALSE);
    EXPECT_EQ(HandedOver(), c.handed_over) << c.flag << " " << c.status;
    // The caches are fetched afresh in every connected case.
    EXPECT_EQ(Probe().feature_list_calls, feature_calls + 1);
    EXPECT_EQ(Probe().option_list_calls, Probe().feature_list_calls);
    EXPECT_EQ(Probe().model_name_calls, model_calls + 1);
  }
}

TEST_F(CapsDBUpdate, ConnectsWithTheUpgradedModelUntilHandedOver) {
  auto caps_db = Make();
  ASSERT_EQ(caps_db->DoUpdateNow(true), 0u);
  EXPECT_EQ(WString(Probe().creates[0].model), WT("OLD MODEL"));
  EXPECT_TRUE(caps_db->Reconnect(WT("")));  // an empty model is read from the printer again
  EXPECT_EQ(WString(Probe().creates[1].model), testing::kModel);
}

TEST_F(CapsDBUpdate, NoSettingsLeftMeansNothingToHandOver) {
  SetPrinterBytes(kPrinter, WT("ui_scope::Upgrade_Bidi_Settings"), REG_BINARY, {});
  auto caps_db = Make();
  ASSERT_EQ(caps_db->DoUpdateNow(true), 0u);
  const auto worked = PrinterValue(kPrinter, WT("common_scope::Upgrade_Bidi_Worked"));
  ASSERT_TRUE(worked);
  EXPECT_EQ(worked->bytes, (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// Over the sample module: values, the device's values and every release.
class CapsDBOverSample : public CapsDBFixture {
 protected:
  void SetUp() override { Install(kSampleDriver / "tolvfxdb.dll"); }
};

TEST_F(CapsDBOverSample, ValuesRoundTripAndEverythingHandedOutIsReleased) {
  std::unique_ptr<CapsDBDll> binder(CapsDBBinder::Create(config_));
  ASSERT_TRUE(binder);
  std::unique_ptr<CapsDB> caps_db(
      CapsDB::Create(config_, &lock_, printer_.get(), binder.get(), &options_, nullptr));
  EXPECT_EQ(Text(caps_db->GetModelName()), testing::kModel);
  std::vector<WString> names;
  ASSERT_TRUE(NameListToVector(caps_db->GetFeatureNameList(), names));
  EXPECT_NE(std::find(names.begin(), names.end(), WT("maxaddress")), names.end());

  EXPECT_TRUE(caps_db->SetItemCurrentValue(WT("maxaddress"), WT("20"), 0));
  EXPECT_FALSE(caps_db->SetItemCurrentValue(WT("maxaddress"), WT("2000"), 0));  // above the maximum
  EXPECT_FALSE(caps_db->SetItemCurrentValue(WT("nosuchitem"), WT("1"), 0));
  WCHAR* value = caps_db->GetItemCurrentValue(WT("maxaddress"));
  ASSERT_TRUE(value);
  EXPECT_EQ(WString(value), WT("20"));
  caps_db->ReleaseStream(value);

  CDB_Item* item = caps_db->GetItem(WT("maxaddress"));
  ASSERT_TRUE(item);
  EXPECT_EQ(FormatItemMinimum(item), WT("0"));
  EXPECT_EQ(FormatItemMaximum(item), WT("1000"));
  caps_db->ReleaseList(item);
  caps_db->ReleaseStaticInfo(caps_db->GetItemStaticInfo(WT("maxaddress")));
  caps_db->ReleaseDataItemList(caps_db->GetDataItemList(WT("destination")));
  EXPECT_TRUE(caps_db->SetMultiItemCurrentValue(WT("{\"maxaddress\":\"30\"}")));
  EXPECT_TRUE(caps_db->ResetMultiItemCurrentValue(WT("maxaddress;")));
  value = caps_db->GetItemCurrentValue(WT("maxaddress"));
  EXPECT_EQ(WString(value), WT("100"));  // the default again
  caps_db->ReleaseStream(value);
  caps_db->DoUpdateNow(true);

  caps_db.reset();
  const SampleCDB_Counts counts = SampleCounts();
  EXPECT_EQ(counts.texts_released, counts.texts_handed_out);
  EXPECT_EQ(counts.lists_released, counts.lists_handed_out);
  EXPECT_EQ(counts.items_released, counts.items_handed_out);
  EXPECT_EQ(counts.objects_created, 1u);
  EXPECT_EQ(counts.objects_released, 1u);
  EXPECT_EQ(counts.bad_releases, 0u);
}

// The device's value as the printer data holds it for the module.
void SetDeviceValue(const WString& name, const WString& value) {
  std::vector<std::uint8_t> bytes;
  for (WCHAR unit : value) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  SetPrinterBytes(kPrinter, WT("capsdb_scope::") + name, REG_BINARY, bytes);
}

TEST_F(CapsDBOverSample, AnObjectKeptAfterAFailedReconnectStillReadsThePrinter) {
  SetDeviceValue(WT("maxaddress"), WT("50"));
  std::unique_ptr<CapsDB> caps_db(
      CapsDB::Create(config_, &lock_, printer_.get(), nullptr, &options_, nullptr));
  WCHAR* value = caps_db->GetItemCurrentValue(WT("maxaddress"));
  ASSERT_TRUE(value);
  EXPECT_EQ(WString(value), WT("50"));
  caps_db->ReleaseStream(value);

  EXPECT_FALSE(caps_db->Reconnect(WT("NO SUCH MODEL")));
  SetDeviceValue(WT("maxaddress"), WT("60"));
  EXPECT_EQ(caps_db->DoUpdateNow(false), 0u);  // the kept object reads through its callbacks
  value = caps_db->GetItemCurrentValue(WT("maxaddress"));
  ASSERT_TRUE(value);
  EXPECT_EQ(WString(value), WT("60"));
  caps_db->ReleaseStream(value);
  EXPECT_EQ(SampleCounts().objects_created, 1u);
}

class CapsDBWithoutMultiItemCalls : public CapsDBFixture {
 protected:
  void SetUp() override { Install(kCapsDBVariants / "tolvfxdb_no_multi_values.dll"); }
};

TEST_F(CapsDBWithoutMultiItemCalls, TheyAnswerFalseAndTheRestWorks) {
  std::unique_ptr<CapsDB> caps_db(
      CapsDB::Create(config_, &lock_, printer_.get(), nullptr, &options_, nullptr));
  EXPECT_FALSE(caps_db->SetMultiItemCurrentValue(WT("{\"maxaddress\":\"30\"}")));
  EXPECT_FALSE(caps_db->ResetMultiItemCurrentValue(WT("maxaddress;")));
  EXPECT_TRUE(caps_db->SetItemCurrentValue(WT("maxaddress"), WT("30"), 0));
  EXPECT_TRUE(caps_db->ResetItemCurrentValue(WT("maxaddress")));
}

TEST(NameListToVector, SkipsNodesWithoutTextAndNeedsANode) {
  std::vector<WString> names{WT("kept")};
  EXPECT_FALSE(NameListToVector(nullptr, names));
  CDB_NameNode last{0, nullptr, nullptr};
  CDB_NameNode middle{0, &last, WT("b")};
  CDB_NameNode first{0, &middle, nullptr};
  EXPECT_TRUE(NameListToVector(&last, names));
  EXPECT_EQ(names, std::vector<WString>{WT("kept")});
  EXPECT_TRUE(NameListToVector(&first, names));
  EXPECT_EQ(names, (std::vector<WString>{WT("kept"), WT("b")}));
}

TEST(FormatItemLimits, ByKind) {
  Json::Value settings(Json::objectValue);
  settings["decimal_separator"] = ",";
  testing::ScopedMachine machine(settings);
  const WString separator = WT(",");
  CDB_RangeData range{sizeof(CDB_RangeData), -150, 2500, 0, 2};
  CDB_StringData text{sizeof(CDB_StringData), 1, 40};
  CDB_Item item{};
  item.kind = WT("range");
  item.kind_data = &range;
  EXPECT_EQ(FormatItemMaximum(&item), WT("25") + separator + WT("00"));
  EXPECT_EQ(FormatItemMinimum(&item), WT("-1") + separator + WT("50"));
  item.kind = WT("string");
  item.kind_data = &text;
  EXPECT_EQ(FormatItemMaximum(&item), WT("40"));
  EXPECT_EQ(FormatItemMinimum(&item), WT("1"));
  item.kind = WT("pickone");
  EXPECT_EQ(FormatItemMaximum(&item), WT(""));
  item.kind = WT("range");
  item.kind_data = nullptr;
  EXPECT_EQ(FormatItemMinimum(&item), WT(""));
  item.kind = nullptr;
  EXPECT_EQ(FormatItemMaximum(&item), WT(""));
  EXPECT_EQ(FormatItemMaximum(nullptr), WT(""));
}

}  // namespace
}  // namespace faxapi
