/*
 * Checks the layer that forces driver settings: it sets single items, shows the driver's dialog,
 * and saves all item values as one compressed record or removes that record. Calls run from the
 * layer through a settings accessor into an in-memory database, while records go to real files in
 * the fixture's folder. The database's list of resets shows when the layer returned the items to
 * their unset state. The order of calls matters, because a shown dialog changes what the next
 * successful Set does first.
 */
#include "api/forced_setting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "api/fake_capsdb.h"
#include "api/record_folder.h"
#include "core/compression.h"
#include "core/fax_api_error.h"
#include "support/accounts.h"
#include "tokens.h"

namespace faxapi {
namespace {

using testing::Bytes;
using Items = std::vector<std::pair<WString, std::optional<WString>>>;

// Gives the code of the FaxAPIError thrown, or -1 if the call returns. The call's own result is
// dropped, so a plain false also gives -1, and other exceptions pass through.
template <typename Call>
int ErrorOf(Call&& call) {
  try {
    call();
  } catch (const FaxAPIError& error) {
    return error.code();
  }
  return -1;
}

// The text of a compressed record after its 4-byte length.
std::string Inflated(const Bytes& record) {
  // The whole record is handed over, length bytes included. A failed decompression is reported but
  // does not stop the test, since a fatal assertion cannot be used in a function that returns a
  // value.
  Bytes text;
  EXPECT_TRUE(DecompressData(record.data(), record.size(), &text));
  return std::string(text.begin(), text.end());
}

// The dialog answers as told.
class DialogSettings : public testing::DriverSettingsOverFakes {
 public:
  using DriverSettingsOverFakes::DriverSettingsOverFakes;
  bool ShowUI(bool& confirmed) override {
    // The answer is filled in even when the dialog is told to fail, so the layer has to look at
    // the returned result as well.
    confirmed = confirm;
    return shown;
  }
  bool confirm = true;
  bool shown = true;
};

class ForcedSettingTest : public testing::RecordFolderTest {
 protected:
  ForcedSettingTest()
      : database_(Items{{WT("b"), WT("2")}, {WT("a"), WT("x\"/")}, {WT("none"), std::nullopt}}),
        settings_(std::make_shared<DialogSettings>(&database_, &module_lock_, printer_.get())),
        layer_(ForcedSetting::Create(settings_)) {}

  unsigned ModeOf(const char* name) const {
    struct stat info {};
    EXPECT_EQ(::stat((Folder() / name).c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
    // 0600.
    return info.st_mode & 0777;
  }

  // The order of these members matters: the settings hold the database's address and the layer is
  // made from the settings, so they are built in this order and destroyed in reverse.
  testing::FakeCapsDB database_;
  std::shared_ptr<DialogSettings> settings_;
  std::unique_ptr<ForcedSetting> layer_;
};

TEST_F(ForcedSettingTest, CreateNeedsSettings) {
  EXPECT_EQ(ForcedSetting::Create(nullptr), nullptr);
  ASSERT_NE(layer_, nullptr);
  EXPECT_FALSE(layer_->dialog_shown());
}

TEST_F(ForcedSettingTest, SaveWritesTheCompressedExportOnlyForTheWriter) {
  ASSERT_TRUE(layer_->Save(storage_.get()));
  const auto record = Get("api_forced_setting");
  ASSERT_TRUE(record);
  // The export is sorted by name although b was listed first, the quote and the slash are escaped,
  // and the item without a value is left out. It is 21 bytes long, which is the number in the
  // record's first four bytes.
  const std::string text = "{\"a\":\"x\\\"\\/\",\"b\":\"2\"}";
  EXPECT_EQ(Bytes(record->begin(), record->begin() + 4), testing::IdBytes(text.size()));
  EXPECT_EQ(Inflated(*record), text);
  EXPECT_EQ(ModeOf("api_forced_setting"), 0600u);
}

TEST_F(ForcedSettingTest, SaveReplacesTheWholeRecordWhoeverWroteIt) {
  Put("api_forced_setting", Bytes(5000, 'x'));
  // The old record is read-only even for its owner, so Save has to put a new file in its place
  // instead of writing into this one.
  std::filesystem::permissions(Folder() / "api_forced_setting",
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  ASSERT_TRUE(layer_->Save(storage_.get()));
  const auto record = Get("api_forced_setting");
  ASSERT_TRUE(record);
  // A short record proves that nothing of the old 5000 bytes is left, and the mode below that the
  // old permissions were not carried over.
  EXPECT_LT(record->size(), 100u);
  EXPECT_EQ(Inflated(*record), "{\"a\":\"x\\\"\\/\",\"b\":\"2\"}");
  EXPECT_EQ(ModeOf("api_forced_setting"), 0600u);
}

TEST_F(ForcedSettingTest, NothingToSaveLeavesTheRecord) {
  Put("api_forced_setting", {1, 2, 3});
  EXPECT_EQ(ErrorOf([&] { layer_->Save(nullptr); }), FaxAPIError::kSet);
  // Items without values export the empty text, which is not compressed.
  database_.Put(WT("a"), std::nullopt);
  // With a and b both cleared no item has a value. Compression fails before anything is written,
  // so the three old bytes stay.
  database_.Put(WT("b"), std::nullopt);
  EXPECT_EQ(ErrorOf([&] { layer_->Save(storage_.get()); }), FaxAPIError::kZPKCompress);
  EXPECT_EQ(Get("api_forced_setting"), (Bytes{1, 2, 3}));
}

TEST_F(ForcedSettingTest, AWriterTheMachineCannotLookUpWritesTheRecordForItself) {
  // The writer is taken from the thread's token, not looked up by its name.
  winapi_internal::ImpersonateUserForTesting(WT("stranger"), TokenImpersonation,
                                             "S-1-5-21-7-8-9-1105");
  bool saved = false;
  // Any exception is swallowed so that the second impersonation call is reached. The assertion
  // waits until after it, because a failing one would leave the test at once.
  try {
    saved = layer_->Save(storage_.get());
  } catch (...) {
  }
  winapi_internal::ImpersonateUserForTesting(WT(""));
  ASSERT_TRUE(saved);
  // Only that user, the system and administrators may open it: not the machine's own user.
  EXPECT_EQ(ModeOf("api_forced_setting"), 0u);
  // The mode has no bits at all, so the owner's read bit is added before the file's owner is
  // looked up.
  std::filesystem::permissions(Folder() / "api_forced_setting", std::filesystem::perms::owner_read);
  EXPECT_EQ(testing::OwnerOf((storage_->RecordFolder() + WT("api_forced_setting")).c_str()),
            "S-1-5-21-7-8-9-1105");
}

TEST_F(ForcedSettingTest, SetWritesOneItem) {
  // An item without a value is still a known one and can be set.
  EXPECT_TRUE(layer_->Set(WT("none"), WT("1")));
  EXPECT_EQ(database_.Current(WT("none")), WT("1"));
  // This is the fake's refused value. A refused value and an unknown item both make the database
  // answer false, which the layer turns into the same error.
  EXPECT_EQ(ErrorOf([&] { layer_->Set(WT("a"), WT("refused")); }), FaxAPIError::kSet);
  EXPECT_EQ(ErrorOf([&] { layer_->Set(WT("unknown"), WT("1")); }), FaxAPIError::kSet);
  EXPECT_TRUE(database_.resets.empty());
}

TEST_F(ForcedSettingTest, TheFirstSetAfterTheDialogStartsFromResetItems) {
  bool confirmed = false;
  EXPECT_TRUE(layer_->ShowUI(confirmed));
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(database_.resets.size(), 1u);
  // Stands for a choice made in the dialog, put into the database behind the layer's back.
  database_.Put(WT("a"), WT("from the dialog"));
  // An empty key is refused before anything is reset.
  EXPECT_EQ(ErrorOf([&] { layer_->Set(WT(""), WT("1")); }), FaxAPIError::kSet);
  // The refused call must not use up the mark, or the next valid Set would keep the dialog's
  // values.
  EXPECT_TRUE(layer_->dialog_shown());
  EXPECT_EQ(database_.resets.size(), 1u);
  EXPECT_TRUE(layer_->Set(WT("b"), WT("3")));
  EXPECT_FALSE(layer_->dialog_shown());
  // One reset came from ShowUI and one from this Set. The reset runs before the write, so a is
  // cleared while b ends up as 3.
  EXPECT_EQ(database_.resets.size(), 2u);
  EXPECT_EQ(database_.Current(WT("a")), std::nullopt);
  EXPECT_TRUE(layer_->Set(WT("none"), WT("4")));
  // The mark is gone, so this Set adds to the earlier one and b keeps its value.
  EXPECT_EQ(database_.resets.size(), 2u);
  EXPECT_EQ(database_.Current(WT("b")), WT("3"));
}

TEST_F(ForcedSettingTest, ACancelledOrFailedDialogStillCountsAsShown) {
  bool confirmed = true;
  settings_->confirm = false;
  EXPECT_EQ(ErrorOf([&] { layer_->ShowUI(confirmed); }), FaxAPIError::kCancel);
  EXPECT_TRUE(layer_->dialog_shown());
  EXPECT_EQ(database_.resets.size(), 1u);
  settings_->confirm = true;
  // The dialog now fails although confirm is true, and the failure decides the error.
  settings_->shown = false;
  EXPECT_EQ(ErrorOf([&] { layer_->ShowUI(confirmed); }), FaxAPIError::kCallFaxUI);
  EXPECT_TRUE(layer_->Set(WT("a"), WT("1")));
  // Each of the two ShowUI calls reset once, whatever its outcome, and the Set after them makes
  // three.
  EXPECT_EQ(database_.resets.size(), 3u);
}

TEST_F(ForcedSettingTest, RemoveResetsTheItemsAndRemovesTheRecord) {
  ASSERT_TRUE(layer_->Save(storage_.get()));
  // Without a storage only the items are reset and the record stays. The single reset counted
  // below also shows that Save did none.
  EXPECT_TRUE(layer_->Remove(nullptr));
  EXPECT_EQ(database_.resets.size(), 1u);
  EXPECT_TRUE(Has("api_forced_setting"));
  EXPECT_TRUE(layer_->Remove(storage_.get()));
  EXPECT_FALSE(Has("api_forced_setting"));
  // Nothing left to remove is no failure.
  EXPECT_TRUE(layer_->Remove(storage_.get()));
}

}  // namespace
}  // namespace faxapi
