#include "capabilities/metadata.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "capabilities/capsdb.h"
#include "capabilities/capsdb_dll.h"
#include "capabilities/database_factory.h"
#include "capabilities/dummy_capsdb.h"
#include "capabilities/lang_db.h"
#include "capabilities/user_authentication.h"
#include "capsdb_fixture.h"

namespace faxapi {
namespace {

using testing::CapsDBFixture;
using testing::Text;

using MetaDataOverSample = testing::SampleCapsDBFixture;

TEST_F(MetaDataOverSample, CreateNeedsThePrinterTheOptionsAndAFactory) {
  EXPECT_FALSE(MetaData::Create(config_, &lock_, nullptr, &options_, binder_.get()));
  EXPECT_FALSE(MetaData::Create(config_, &lock_, printer_.get(), nullptr, binder_.get()));
  EXPECT_FALSE(MetaData::Create(nullptr, &lock_, printer_.get(), &options_, binder_.get()));
  EXPECT_FALSE(MetaData::Create(config_, nullptr, printer_.get(), &options_, binder_.get()));
  std::unique_ptr<MetaData> metadata(
      MetaData::Create(config_, &lock_, printer_.get(), &options_, nullptr));
  EXPECT_TRUE(metadata);
  EXPECT_FALSE(DatabaseFactoryIF::Create(config_, &lock_, printer_.get(), nullptr, nullptr));
}

TEST_F(MetaDataOverSample, HandsOutOneCapabilitiesDatabaseOverTheBinder) {
  std::unique_ptr<MetaData> metadata(
      MetaData::Create(config_, &lock_, printer_.get(), &options_, binder_.get()));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->GetOptions(), &options_);
  CapsDBIF* caps_db = metadata->GetCapsDB();
  ASSERT_TRUE(caps_db);
  EXPECT_EQ(metadata->GetCapsDB(), caps_db);
  EXPECT_EQ(Text(caps_db->GetModelName()), testing::kModel);
  LangDB* wording = metadata->GetLangDB();
  ASSERT_TRUE(wording);
  EXPECT_EQ(metadata->GetLangDB(), wording);
  // Databases that are not made here yet.
  EXPECT_FALSE(metadata->GetCapsDBEventHook());
  EXPECT_FALSE(metadata->GetGuiEventHook());
  EXPECT_FALSE(metadata->GetRenderEventHook());
  EXPECT_FALSE(metadata->GetUiEventHook());
  metadata.reset();  // releases the module object, the binder stays
  EXPECT_TRUE(CapsDBLoaded());
  const SampleCDB_Counts counts = SampleCounts();
  EXPECT_EQ(counts.objects_released, counts.objects_created);
  EXPECT_EQ(counts.texts_released, counts.texts_handed_out);
}

TEST_F(MetaDataOverSample, UserAuthenticationNeedsBothSwitchesOn) {
  std::unique_ptr<MetaData> metadata(
      MetaData::Create(config_, &lock_, printer_.get(), &options_, binder_.get()));
  CapsDBIF* caps_db = metadata->GetCapsDB();
  ASSERT_TRUE(caps_db);
  struct Case {
    const WCHAR* qvm;
    const WCHAR* authentication;
    bool on;
  };
  for (const Case& c : {Case{WT("off"), WT("off"), false}, Case{WT("on"), WT("off"), false},
                        Case{WT("off"), WT("on"), false}, Case{WT("on"), WT("on"), true}}) {
    ASSERT_TRUE(caps_db->SetItemCurrentValue(WT("qvm"), c.qvm, 0));
    ASSERT_TRUE(caps_db->SetItemCurrentValue(WT("userauthentication"), c.authentication, 0));
    EXPECT_EQ(IsUserAuthenticationOn(caps_db), c.on)
        << (c.qvm == WString(WT("on"))) << (c.authentication == WString(WT("on")));
  }
  EXPECT_FALSE(IsUserAuthenticationOn(nullptr));
  const SampleCDB_Counts counts = SampleCounts();
  EXPECT_EQ(counts.texts_released, counts.texts_handed_out);
}

// A value reader that knows only "qvm", which is "on".
WCHAR* OnlyQvm(void*, const WCHAR* name) {
  if (WString(name) != WT("qvm")) return nullptr;
  return new WCHAR[3]{WT('o'), WT('n'), WT('\0')};
}
void FreeValue(WCHAR* text) { delete[] text; }

TEST(UserAuthentication, AMissingValueIsOff) {
  std::unique_ptr<DummyCapsDB> caps_db(DummyCapsDB::Create(WT("MODEL")));
  CapsValueAccess access{nullptr, &OnlyQvm, &FreeValue, nullptr, nullptr};
  caps_db->SetValueAccess(&access);
  EXPECT_FALSE(IsUserAuthenticationOn(caps_db.get()));
}

}  // namespace
}  // namespace faxapi
