// Sessions on the sample printer through the C boundary: open and close, the multi-job and lock
// records in the printer's folder as the driver sees them, and the notification job.
#include <faxapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/exports/sample_records.h"
#include "support/child_processes.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::Bytes;
using faxapi::testing::IdBytes;
using faxapi::testing::PrintedDocuments;
using faxapi::testing::PrintedJobs;
using faxapi::testing::SessionId;
using faxapi::testing::TestMachine;

constexpr char kPrinter[] = "TOLVA FAX";

// The handle record: magic, session id, object.
struct HandleRecord {
  std::int32_t magic;
  std::int32_t session_id;
  void* object;
};

// The UTF-16LE units of an ASCII text.
Bytes Utf16(const std::string& text) {
  Bytes bytes;
  for (const char c : text) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
  return bytes;
}

// How often a document of this name was printed.
std::size_t TimesPrinted(const std::string& document) {
  const auto documents = PrintedDocuments();
  return static_cast<std::size_t>(std::count(documents.begin(), documents.end(), document));
}

// A machine with the sample driver and its fax printer.
class SessionRecords : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_THROW(faxapi::testing::InstallSampleDriver()); }

  // The printer's record folder: the driver's name and the printer's directory name.
  fs::path Folder() const { return faxapi::testing::SampleRecordFolder(); }
  void Put(const char* name, const Bytes& bytes) const {
    faxapi::testing::PutSampleRecord(name, bytes);
  }
  std::optional<Bytes> Get(const char* name) const {
    return faxapi::testing::SampleRecordBytes(name);
  }
  bool Has(const char* name) const { return faxapi::testing::HasSampleRecord(name); }

  // A new session; fails the test when none is opened.
  IFXHANDLE Open() {
    IFXHANDLE handle = IfxOpenEx(kPrinter);
    EXPECT_NE(handle, nullptr);
    return handle;
  }

  TestMachine machine_;
};

TEST_F(SessionRecords, OpenAndCloseTouchNoRecord) {
  IFXHANDLE handle = Open();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(reinterpret_cast<const HandleRecord*>(handle)->magic, 55923);
  EXPECT_EQ(IfxClose(handle), 0);
  EXPECT_EQ(IfxClose(handle), 1);
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(SessionRecords, CloseIsRefusedWhileLockedOnceTheSessionLooksAtTheRecords) {
  Put("api_lock", IdBytes(12345));
  IFXHANDLE unaware = Open();
  EXPECT_EQ(IfxClose(unaware), 0);  // a session that never looked does not see the lock

  IFXHANDLE handle = Open();
  EXPECT_EQ(IfxStartMultiJob(handle), 10);  // looked, and refused
  EXPECT_EQ(IfxClose(handle), 10);
  EXPECT_EQ(IfxClose(handle), 10);  // still usable
  fs::remove(Folder() / "api_lock");
  EXPECT_EQ(IfxClose(handle), 0);
  EXPECT_EQ(IfxClose(handle), 1);
}

TEST_F(SessionRecords, EndMultiJobNeedsTheSessionToHaveLookedAndBothRecords) {
  IFXHANDLE handle = Open();
  Put("api_lock", {1, 2, 3, 4});
  Put("api_multijob", {1, 2, 3, 4});
  EXPECT_EQ(IfxEndMultiJob(handle, 0), 11);  // right after open
  EXPECT_EQ(IfxUnlock(handle), 11);
  EXPECT_EQ(IfxForcedUnlock(handle), 0);
  EXPECT_EQ(IfxEndMultiJob(handle, 0), 11);  // neither record now
  ASSERT_EQ(IfxStartMultiJob(handle), 0);
  EXPECT_EQ(IfxEndMultiJob(handle, 0), 11);  // no "api_lock"
  EXPECT_TRUE(PrintedDocuments().empty());
  EXPECT_EQ(IfxForcedUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

struct Notification {
  int32_t cancel;
  const char* document;
};

void PrintTo(const Notification& n, std::ostream* out) { *out << n.document; }

class MultiJobNotification : public SessionRecords,
                             public ::testing::WithParamInterface<Notification> {};

TEST_P(MultiJobNotification, MultiJobWritesItsRecordsAndEndsWithTheNotificationJob) {
  IFXHANDLE handle = Open();
  const std::int32_t id = SessionId(handle);
  Put("api_multi_job_buffer", {5});
  Put("api_multi_job_buffer_3", {5});
  ASSERT_EQ(IfxStartMultiJob(handle), 0);
  EXPECT_EQ(Get("api_multijob"), IdBytes(id));
  EXPECT_EQ(Get("api_multi_first_job"), IdBytes(id));
  EXPECT_FALSE(Has("api_multi_job_buffer"));
  EXPECT_FALSE(Has("api_multi_job_buffer_3"));
  EXPECT_EQ(IfxStartMultiJob(handle), 0);  // running already: no change

  Put("api_lock", IdBytes(id));  // as the session's lock writes it
  ASSERT_EQ(IfxEndMultiJob(handle, GetParam().cancel), 0);
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_EQ(Get("api_lock"), IdBytes(id));
  EXPECT_EQ(Get("api_multi_first_job"), IdBytes(id));

  EXPECT_EQ(TimesPrinted(GetParam().document), 1u);

  EXPECT_EQ(IfxClose(handle), 10);  // "api_lock" stays until unlocked
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_EQ(IfxClose(handle), 0);

  if (faxapi::testing::kWindowsBuild) return;  // the stand-in alone keeps the job's calls
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].printer, "TOLVA FAX");
  EXPECT_EQ(jobs[0].document, GetParam().document);
  EXPECT_EQ(jobs[0].state, "ended");
  ASSERT_EQ(jobs[0].escapes.size(), 1u);
  EXPECT_EQ(jobs[0].escapes[0].escape, 19);
  EXPECT_EQ(jobs[0].escapes[0].bytes.size(), 56u);
  EXPECT_EQ(jobs[0].escapes[0].bytes, Utf16(GetParam().document));
}

INSTANTIATE_TEST_SUITE_P(Notifications, MultiJobNotification,
                         ::testing::Values(Notification{0, "MultiJob finish notification"},
                                           Notification{-7, "MultiJob cancel notification"}),
                         [](const auto& info) { return info.param.cancel ? "Cancel" : "Finish"; });

// The notification ends whichever bundle the driver holds: a session that joined another's
// multi-job, or whose multi-job record is torn, prints nothing and leaves the record.
TEST_F(SessionRecords, EndingAMultiJobThatIsNotTheSessionsPrintsNothing) {
  IFXHANDLE handle = Open();
  const Bytes foreign[] = {IdBytes(SessionId(handle) + 1), {1, 2}};
  for (const Bytes& multijob : foreign) {
    Put("api_multijob", multijob);
    ASSERT_EQ(IfxStartMultiJob(handle), 0);  // joins
    Put("api_lock", IdBytes(SessionId(handle)));
    EXPECT_EQ(IfxEndMultiJob(handle, 0), -1);
    EXPECT_EQ(IfxEndMultiJob(handle, 1), -1);
    EXPECT_EQ(Get("api_multijob"), multijob);
    EXPECT_TRUE(PrintedDocuments().empty());
    EXPECT_EQ(IfxForcedUnlock(handle), 0);
  }
  EXPECT_EQ(IfxClose(handle), 0);
}

struct PrintFailure {
  const char* function;
  const char* job_state;  // of the recorded job; null when none is recorded
};

void PrintTo(const PrintFailure& f, std::ostream* out) { *out << f.function; }

class NotificationFailure : public SessionRecords,
                            public ::testing::WithParamInterface<PrintFailure> {};

TEST_P(NotificationFailure, AbortsTheJobKeepsTheRecordsAndReportsTheFailure) {
  FAXAPI_STAND_IN_ONLY("its GDI failure settings");
  Json::Value settings;
  settings["gdi_failures"].append(GetParam().function);
  machine_.SetSettings(settings);
  IFXHANDLE handle = Open();
  const std::int32_t id = SessionId(handle);
  ASSERT_EQ(IfxStartMultiJob(handle), 0);
  Put("api_lock", IdBytes(id));
  EXPECT_EQ(IfxEndMultiJob(handle, 0), -1);
  EXPECT_EQ(Get("api_multijob"), IdBytes(id));
  EXPECT_EQ(Get("api_lock"), IdBytes(id));
  const auto jobs = PrintedJobs();
  if (GetParam().job_state) {
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, GetParam().job_state);
  } else {
    EXPECT_TRUE(jobs.empty());
  }
  // Once printing works again the multi-job ends.
  machine_.SetSettings(Json::Value(Json::objectValue));
  EXPECT_EQ(IfxEndMultiJob(handle, 0), 0);
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_EQ(IfxClose(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, NotificationFailure,
                         ::testing::Values(PrintFailure{"CreateDCW", nullptr},
                                           PrintFailure{"StartDocW", nullptr},
                                           PrintFailure{"ExtEscape", "aborted"},
                                           PrintFailure{"EndDoc", "aborted"}),
                         [](const auto& info) { return std::string(info.param.function); });

TEST_F(SessionRecords, UnlockRemovesOnlyTheSessionsOwnLock) {
  IFXHANDLE handle = Open();
  const std::int32_t id = SessionId(handle);
  ASSERT_EQ(IfxForcedUnlock(handle), 0);  // the session now looks at the records
  const Bytes foreign[] = {IdBytes(id + 1), {1, 2, 3, 4, 5}};
  for (const Bytes& lock : foreign) {
    Put("api_lock", lock);
    Put("api_forced_setting", {1, 2, 3});
    EXPECT_EQ(IfxUnlock(handle), 1);
    EXPECT_EQ(Get("api_lock"), lock);
    EXPECT_TRUE(Has("api_forced_setting"));
  }
  Put("api_lock", IdBytes(id));
  EXPECT_EQ(IfxUnlock(handle), 0);
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_FALSE(Has("api_forced_setting"));
  EXPECT_EQ(IfxUnlock(handle), 1);  // nothing left to unlock
  EXPECT_EQ(IfxClose(handle), 0);
}

TEST_F(SessionRecords, ForcedUnlockRemovesEveryRecordItNamesWhoeverWroteThem) {
  IFXHANDLE handle = Open();
  const Bytes other = IdBytes(SessionId(handle) + 5);
  for (const char* name : {"api_lock", "api_multijob", "api_multi_first_job",
                           "api_multi_job_buffer", "api_multi_job_buffer_9"}) {
    Put(name, other);
  }
  Put("api_forced_setting", {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(IfxForcedUnlock(handle), 0);
  for (const char* gone : {"api_lock", "api_forced_setting", "api_multijob", "api_multi_job_buffer",
                           "api_multi_job_buffer_9"}) {
    EXPECT_FALSE(Has(gone)) << gone;
  }
  EXPECT_EQ(Get("api_multi_first_job"), other);
  EXPECT_EQ(IfxClose(handle), 0);
}

// Sessions opened within one tick, in one process and in another, each get an id that no live
// session holds, the tick count first; so one's IfxUnlock leaves another's lock. A closed
// session, and one of a process that died, frees its id.
TEST_F(SessionRecords, SessionsOpenedInOneTickHaveIdsOfTheirOwn) {
  FAXAPI_STAND_IN_ONLY("its stopped tick count");
  Json::Value settings;
  settings["tick_count"] = 0xFFFFFFFFu;
  machine_.SetSettings(settings);
  IFXHANDLE first = Open();
  IFXHANDLE second = Open();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(SessionId(first), -1);
  EXPECT_EQ(SessionId(second), 0);  // the next id, past the end of the tick count
  const fs::path ids = machine_.scratch() / "child_ids";
  const auto children = faxapi::testing::RunInChildren(2, [&](int child) {
    IFXHANDLE handle = IfxOpenEx(kPrinter);
    if (!handle) return 1;
    std::ofstream(ids.string() + std::to_string(child)) << SessionId(handle);
    // Both sessions live until both are open.
    for (int wait = 0; wait < 5000 && !fs::exists(ids.string() + std::to_string(1 - child));
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (child == 1) faxapi::testing::KillCurrentProcess();  // dies with its session open
    return 0;
  });
  EXPECT_EQ(children, (std::vector<int>{0, faxapi::testing::kKilledExitCode}));
  std::vector<std::int32_t> child_ids;
  for (int child = 0; child < 2; ++child) {
    std::ifstream in(ids.string() + std::to_string(child));
    std::int32_t id = 0;
    in >> id;
    child_ids.push_back(id);
  }
  std::sort(child_ids.begin(), child_ids.end());
  EXPECT_EQ(child_ids, (std::vector<std::int32_t>{1, 2}));

  ASSERT_EQ(IfxForcedUnlock(second), 0);  // it looks at the records from now on
  ASSERT_EQ(IfxLock(first), 0);
  EXPECT_EQ(IfxUnlock(second), 1);
  EXPECT_EQ(Get("api_lock"), IdBytes(-1));
  EXPECT_TRUE(Has("api_forced_setting"));
  EXPECT_EQ(IfxUnlock(first), 0);
  EXPECT_EQ(IfxClose(first), 0);
  IFXHANDLE third = Open();
  IFXHANDLE fourth = Open();
  EXPECT_EQ(SessionId(third), -1);
  EXPECT_EQ(SessionId(fourth), 1);  // the children's sessions are gone with them
  for (IFXHANDLE handle : {second, third, fourth}) EXPECT_EQ(IfxClose(handle), 0);
}

// Several processes, opened at once, start and end multi-jobs on one printer at once; a session
// that joined another's multi-job tries to end it, which must print nothing. Each owner (the
// session whose id "api_multijob" holds) marks its ownership with a file made exclusively, so a
// second owner at the same time fails; the records it reads must be whole and its own.
TEST_F(SessionRecords, ConcurrentMultiJobsHaveOneOwnerAtATime) {
  constexpr int kProcesses = 4;
  constexpr int kRounds = 5;
  constexpr int kAttempts = 20000;
  const fs::path marker = machine_.scratch() / "owner";
  const auto results = faxapi::testing::RunInChildren(kProcesses, [&](int) {
    IFXHANDLE handle = IfxOpenEx(kPrinter);
    if (!handle) return 1;
    const Bytes own = IdBytes(SessionId(handle));
    // Bounded, so that an owner that failed cannot keep the others waiting for ever.
    for (int round = 0, attempts = 0; round < kRounds; ++attempts) {
      if (attempts == kAttempts) return 8;
      const int32_t started = IfxStartMultiJob(handle);
      if (started != 0 && started != 10) return 2;
      if (started != 0) continue;
      if (Get("api_multijob") != own) {
        // Without the owner's lock: 11; with it: refused, as the multi-job is not its own.
        const int32_t ended = IfxEndMultiJob(handle, 0);
        if (ended != 11 && ended != -1) return 9;
        continue;
      }
      if (!faxapi::testing::MakeFileExclusively(marker)) return 3;  // another owner at once
      if (Get("api_multi_first_job") != own) return 4;
      Put("api_lock", own);
      fs::remove(marker);
      if (IfxEndMultiJob(handle, 0) != 0) return 5;
      if (IfxUnlock(handle) != 0) return 6;
      ++round;
    }
    // Closing waits for the owner of the moment to unlock.
    for (int attempts = 0; attempts < kAttempts; ++attempts) {
      const int32_t closed = IfxClose(handle);
      if (closed == 0) return 0;
      if (closed != 10) break;
    }
    return 7;
  });
  EXPECT_EQ(results, std::vector<int>(kProcesses, 0));
  EXPECT_FALSE(Has("api_multijob"));
  EXPECT_FALSE(Has("api_lock"));
  EXPECT_EQ(TimesPrinted("MultiJob finish notification"),
            static_cast<std::size_t>(kProcesses * kRounds));
  if (faxapi::testing::kWindowsBuild) return;  // the stand-in alone keeps the jobs' calls
  const auto jobs = PrintedJobs();
  EXPECT_EQ(jobs.size(), static_cast<std::size_t>(kProcesses * kRounds));
  for (const auto& job : jobs) {
    EXPECT_EQ(job.state, "ended");
    ASSERT_EQ(job.escapes.size(), 1u);
    EXPECT_EQ(job.escapes[0].bytes, Utf16("MultiJob finish notification"));
  }
}

}  // namespace
