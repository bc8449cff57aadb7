// Sessions of processes killed at each change of a file while they lock, unlock or start a
// multi-job on the sample printer: what they leave is whole, and a later session trusts no more
// of it than it should.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "api/exports/sample_records.h"
#include "support/child_processes.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::Bytes;
using faxapi::testing::IdBytes;
using faxapi::testing::SessionId;

constexpr char kPrinter[] = "TOLVA FAX";
// More changes of files than any of the operations makes.
constexpr int kMostSteps = 400;

class KilledSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    FAXAPI_STAND_IN_ONLY("a process ended at a given change of a file");
    faxapi::testing::InstallSampleDriver();
  }

  fs::path Folder() const { return faxapi::testing::SampleRecordFolder(); }
  std::optional<Bytes> Get(const char* name) const {
    return faxapi::testing::SampleRecordBytes(name);
  }
  void Put(const char* name) const {
    faxapi::testing::PutSampleRecord(name, {'b', 'u', 'f', 'f', 'e', 'r'});
  }
  std::string UserIdOfTheSettings() const {
    const auto items = faxapi::testing::ForcedSettingItems();
    return items ? (*items)["userid"].asString() : "no settings";
  }

  // Runs prepare and then operation on a new session in a child that is killed at its step-th
  // change of a file within operation. Answers the child's exit code; id is its session's id.
  int RunKilledAt(int step, const std::function<bool(IFXHANDLE)>& prepare,
                  const std::function<bool(IFXHANDLE)>& operation, std::int32_t& id) const {
    const fs::path id_file = machine_.scratch() / "killed_session";
    fs::remove(id_file);
    const int code = faxapi::testing::WaitChild(faxapi::testing::StartChild([&] {
      IFXHANDLE handle = IfxOpenEx(kPrinter);
      if (!handle || !prepare(handle)) return 1;
      std::ofstream(id_file) << SessionId(handle);
      faxapi::testing::EndProcessAtFileChange(step);
      return operation(handle) ? 0 : 2;
    }));
    std::ifstream(id_file) >> id;
    return code;
  }

  // Kills the operation at each change of a file in turn, until it ends undisturbed; check looks
  // at what each killed child left, with the id of its session.
  void KillAtEachStep(const std::function<bool(IFXHANDLE)>& prepare,
                      const std::function<bool(IFXHANDLE)>& operation,
                      const std::function<void(std::int32_t)>& check) const {
    for (int step = 1; step <= kMostSteps; ++step) {
      SCOPED_TRACE(testing::Message() << "killed at change " << step);
      std::int32_t id = 0;
      const int code = RunKilledAt(step, prepare, operation, id);
      if (code == 0) {
        EXPECT_GT(step, 1) << "the operation changed no file";
        return;
      }
      ASSERT_EQ(code, faxapi::testing::kKilledExitCode);
      check(id);
      if (HasFailure()) return;
    }
    ADD_FAILURE() << "the operation did not end within " << kMostSteps << " changes";
  }

  // A lock that is left is whole and the dead session's, with its settings; else a later session
  // locks with its own.
  void CheckLock(std::int32_t killed) const {
    const auto lock = Get("api_lock");
    IFXHANDLE later = IfxOpenEx(kPrinter);
    ASSERT_NE(later, nullptr);
    ASSERT_EQ(IfxUserID(later, "later"), 0);
    if (lock) {
      EXPECT_EQ(*lock, IdBytes(killed));
      EXPECT_EQ(UserIdOfTheSettings(), "killed");
      EXPECT_EQ(IfxLock(later), 10);
    } else {
      EXPECT_EQ(IfxLock(later), 0);
      EXPECT_EQ(Get("api_lock"), IdBytes(SessionId(later)));
      EXPECT_EQ(UserIdOfTheSettings(), "later");
    }
    EXPECT_EQ(IfxForcedUnlock(later), 0);
    EXPECT_EQ(IfxClose(later), 0);
  }

  faxapi::testing::TestMachine machine_;
};

TEST_F(KilledSessions, ALockIsWrittenWholeOrNotAtAll) {
  KillAtEachStep([](IFXHANDLE handle) { return IfxUserID(handle, "killed") == 0; },
                 [](IFXHANDLE handle) { return IfxLock(handle) == 0; },
                 [&](std::int32_t killed) { CheckLock(killed); });
}

TEST_F(KilledSessions, AnUnlockNeverLeavesALockWithoutItsSettings) {
  KillAtEachStep(
      [](IFXHANDLE handle) { return IfxUserID(handle, "killed") == 0 && IfxLock(handle) == 0; },
      [](IFXHANDLE handle) { return IfxUnlock(handle) == 0; },
      [&](std::int32_t killed) { CheckLock(killed); });
}

// A multi-job that is left is whole and the dead session's, begun with its first job and without
// the old buffer records; else a later session begins one of its own.
TEST_F(KilledSessions, AMultiJobIsBegunWholeOrNotAtAll) {
  const char* const buffers[] = {"api_multi_job_buffer", "api_multi_job_buffer_2"};
  KillAtEachStep(
      [&](IFXHANDLE) {
        for (const char* name : buffers) Put(name);
        return true;
      },
      [](IFXHANDLE handle) { return IfxStartMultiJob(handle) == 0; },
      [&](std::int32_t killed) {
        const bool begun = Get("api_multijob").has_value();
        if (begun) {
          EXPECT_EQ(Get("api_multijob"), IdBytes(killed));
          EXPECT_EQ(Get("api_multi_first_job"), IdBytes(killed));
          for (const char* name : buffers) EXPECT_FALSE(fs::exists(Folder() / name)) << name;
        }
        IFXHANDLE later = IfxOpenEx(kPrinter);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(IfxStartMultiJob(later), 0);
        if (!begun) {
          EXPECT_EQ(Get("api_multijob"), IdBytes(SessionId(later)));
          EXPECT_EQ(Get("api_multi_first_job"), IdBytes(SessionId(later)));
          for (const char* name : buffers) EXPECT_FALSE(fs::exists(Folder() / name)) << name;
        }
        EXPECT_EQ(IfxForcedUnlock(later), 0);
        EXPECT_EQ(IfxClose(later), 0);
      });
}

}  // namespace
