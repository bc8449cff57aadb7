// IfxLock and IfxUnlock on the sample printer through the C boundary: the forced-setting record
// and the lock record as the driver reads them, and sessions of several processes locking one
// printer at once.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/sample_records.h"
#include "support/child_processes.h"
#include "support/sample_capsdb.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::Bytes;
using faxapi::testing::IdBytes;
using faxapi::testing::SessionId;
using Settings = std::map<std::string, std::string>;
using faxapi::testing::TestMachine;

constexpr char kPrinter[] = "TOLVA FAX";
constexpr char kModel[] = "TOLVA FX-3000";
// A text item whose default needs every escape of the record.
constexpr char kNoteDefault[] = "say \"hi\" \\ a/b\b\f\n\r\t\x01 \xc3\xa9";

// The flat settings text as the driver expects it: sorted keys, escaped values, no blanks.
std::string FlatText(const Settings& settings) {
  std::string text = "{";
  for (const auto& [key, value] : settings) {
    if (text.size() > 1) text += ',';
    text += '"' + key + "\":\"";
    for (const char c : value) {
      switch (c) {
        case '"':
          text += "\\\"";
          break;
        case '\\':
          text += "\\\\";
          break;
        case '/':
          text += "\\/";
          break;
        case '\b':
          text += "\\b";
          break;
        case '\f':
          text += "\\f";
          break;
        case '\n':
          text += "\\n";
          break;
        case '\r':
          text += "\\r";
          break;
        case '\t':
          text += "\\t";
          break;
        default:
          text += c;
      }
    }
    text += '"';
  }
  return text + "}";
}

class LockRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    faxapi::testing::InstallSampleDriver();
    Json::Value description = faxapi::testing::ShippedCapsDBDescription();
    Json::Value& note = description["models"][kModel]["items"]["note"];
    note["kind"] = "string";
    note["max"] = 64;
    note["default"] = kNoteDefault;
    faxapi::testing::InstallCapsDBDescription(description);
    for (const auto& name : description["models"][kModel]["items"].getMemberNames()) {
      const Json::Value& item = description["models"][kModel]["items"][name];
      if (item.isMember("default")) defaults_[name] = item["default"].asString();
    }
  }

  fs::path Folder() const { return faxapi::testing::SampleRecordFolder(); }
  std::optional<Bytes> Get(const char* name) const {
    return faxapi::testing::SampleRecordBytes(name);
  }
  bool Has(const char* name) const { return faxapi::testing::HasSampleRecord(name); }
  std::optional<std::string> ForcedSettings() const {
    const auto record = Get("api_forced_setting");
    return record ? faxapi::testing::InflateRecord(*record) : std::nullopt;
  }

  // A session whose id differs from every id in taken.
  IFXHANDLE Open(const std::vector<std::int32_t>& taken = {}) {
    for (;;) {
      IFXHANDLE handle = IfxOpenEx(kPrinter);
      if (!handle) {
        ADD_FAILURE() << "no session";
        return nullptr;
      }
      if (std::find(taken.begin(), taken.end(), SessionId(handle)) == taken.end()) return handle;
      IfxClose(handle);
    }
  }

  TestMachine machine_;
  Settings defaults_;  // every item of the model with a value
};

TEST_F(LockRecords, LockWritesEveryItemWithAValueAndTheSessionsId) {
  IFXHANDLE handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(IfxUserID(handle, "id/7"), 0);
  ASSERT_EQ(IfxLock(handle), 0);

  Settings expected = defaults_;
  expected["userid"] = "id/7";
  EXPECT_EQ(ForcedSettings(), FlatText(expected));
  EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(handle)));

  EXPECT_EQ(IfxLock(handle), 10);  // once is enough
  EXPECT_EQ(IfxClose(handle), 10);
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_FALSE(Has("api_forced_setting"));
  // Unlocking reset the items: the next lock stores the defaults alone.
  ASSERT_EQ(IfxLock(handle), 0);
  EXPECT_EQ(ForcedSettings(), FlatText(defaults_));
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

// The record carries credentials: only its writer may read it.
TEST_F(LockRecords, OnlyTheWriterMayReadTheSettingsRecord) {
  FAXAPI_SKIP_ON_WINE("file DACLs are not kept");
  IFXHANDLE handle = Open();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(IfxLock(handle), 0);
  EXPECT_TRUE(faxapi::testing::OnlyTheOwnerMayRead(Folder() / "api_forced_setting"));
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

TEST_F(LockRecords, ASecondSessionIsRefusedWhileTheFirstHoldsTheLock) {
  IFXHANDLE first = Open();
  IFXHANDLE second = Open({SessionId(first)});
  ASSERT_TRUE(first && second);
  ASSERT_EQ(IfxUserID(second, "second"), 0);
  ASSERT_EQ(IfxLock(first), 0);
  const auto record = Get("api_forced_setting");

  EXPECT_EQ(IfxLock(second), 10);
  EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(first)));
  EXPECT_EQ(Get("api_forced_setting"), record);
  EXPECT_EQ(IfxUnlock(second), 1);
  EXPECT_TRUE(Has("api_lock"));
  EXPECT_EQ(IfxUserID(second, "later"), -2);  // it has looked at the lock now

  EXPECT_EQ(IfxUnlock(first), 0);
  ASSERT_EQ(IfxLock(second), 0);
  EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(second)));
  Settings expected = defaults_;
  expected["userid"] = "second";
  EXPECT_EQ(ForcedSettings(), FlatText(expected));
  EXPECT_EQ(IfxUnlock(second), 0);
  EXPECT_EQ(IfxClose(first), 0);
  EXPECT_EQ(IfxClose(second), 0);
}

TEST_F(LockRecords, AnotherUsersLockIsReplacedWhole) {
  fs::create_directories(Folder());
  std::ofstream(Folder() / "api_forced_setting", std::ios::binary) << std::string(4000, 'x');
  fs::permissions(Folder() / "api_forced_setting", fs::perms::owner_read | fs::perms::group_read);
  IFXHANDLE handle = Open();
  ASSERT_EQ(IfxLock(handle), 0);
  EXPECT_EQ(ForcedSettings(), FlatText(defaults_));
  EXPECT_EQ(IfxForcedUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

// A broken per-user document, read for the cover letter's path while the settings are applied,
// shows a box that waits for the user: meanwhile the locking process holds no mutex, so every
// other process's record operations go on.
TEST_F(LockRecords, AMessageBoxWhileLockingHoldsUpNoOtherProcess) {
  FAXAPI_STAND_IN_ONLY("the message boxes shown are read from its log");
  Json::Value settings;
  settings["user_name"] = "alice";
  machine_.SetSettings(settings);
  const fs::path document = Folder() / "alice" / "gui" / "config" / "localdata.json";
  fs::create_directories(document.parent_path());
  std::ofstream(document) << "{\"coverletter_path\":";
  IFXHANDLE handle = Open();
  ASSERT_EQ(IfxCoverPage(handle, 1, 0), 0);
  ASSERT_EQ(IfxLock(handle), 0);
  const auto boxes = faxapi::testing::MessageBoxes(machine_);
  ASSERT_FALSE(boxes.empty());
  for (const auto& box : boxes) {
    EXPECT_EQ(box["caption"].asString(), "JSON Syntax Error");
    EXPECT_EQ(box["mutexes_owned"].asUInt(), 0u);
  }
  EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(handle)));
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

// Nobody may change the record folder: a record that stays is a failure of the export that
// was to remove it.
TEST_F(LockRecords, RecordsThatCannotBeRemovedAreFailures) {
  FAXAPI_SKIP_ON_WINE("file DACLs are not kept, so no folder can be left unwritable");
  IFXHANDLE handle = Open();
  ASSERT_EQ(IfxLock(handle), 0);
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(Folder(), write, fs::perm_options::remove);
  EXPECT_EQ(IfxUnlock(handle), 1);
  EXPECT_EQ(IfxForcedUnlock(handle), -1);
  EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(handle)));
  fs::permissions(Folder(), write, fs::perm_options::add);
  EXPECT_EQ(IfxUnlock(handle), 0);
  std::ofstream(Folder() / "api_multi_job_buffer_1") << "buffer";
  fs::permissions(Folder(), write, fs::perm_options::remove);
  EXPECT_EQ(IfxStartMultiJob(handle), 10);
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_FALSE(Has("api_multi_first_job"));
  fs::permissions(Folder(), write, fs::perm_options::add);
  EXPECT_EQ(IfxClose(handle), 0);
}

// Sessions of several processes, opened at once, lock one printer at once, each with its own
// user id; a loser tries to unlock, which must leave the winner's records. Each winner marks its
// lock with a file made exclusively, so a second winner at the same time fails; the records it
// finds must be its own.
TEST_F(LockRecords, RacingSessionsHaveOneWinnerAtATimeWithItsOwnSettings) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 5;
  constexpr int kAttempts = 20000;
  const fs::path marker = machine_.scratch() / "winner";
  const auto results = faxapi::testing::RunInChildren(kProcesses, [&](int index) {
    IFXHANDLE handle = IfxOpenEx(kPrinter);
    if (!handle) return 1;
    const std::string user = "process " + std::to_string(index);
    Settings own = defaults_;
    own["userid"] = user;
    for (int round = 0, attempts = 0; round < kRounds; ++attempts) {
      if (attempts == kAttempts) return 8;
      // Refused while another session holds the lock; unlocking reset the items.
      if (IfxUserID(handle, user.c_str()) != 0) continue;
      const std::int32_t locked = IfxLock(handle);
      if (locked == 10) {
        if (IfxUnlock(handle) != 1) return 9;  // not its lock
        continue;
      }
      if (locked != 0) return 2;
      if (!faxapi::testing::MakeFileExclusively(marker)) return 3;  // another winner at once
      if (Get("api_lock") != IdBytes(SessionId(handle))) return 4;
      if (ForcedSettings() != FlatText(own)) return 5;
      fs::remove(marker);
      if (IfxUnlock(handle) != 0) return 6;
      ++round;
    }
    // Closing waits for the winner of the moment to unlock.
    for (int attempts = 0; attempts < kAttempts; ++attempts) {
      const std::int32_t closed = IfxClose(handle);
      if (closed == 0) return 0;
      if (closed != 10) break;
    }
    return 7;
  });
  EXPECT_EQ(results, std::vector<int>(kProcesses, 0));
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_FALSE(Has("api_forced_setting"));
}

}  // namespace
