// Process-level attacks on one sample printer's records, each for a number of rounds:
//   faxapi_soak race ROUNDS   8 processes race lock, unlock, forced unlock and multi-job; after
//                             each round at most one owner, "api_lock" holds the winner's id and
//                             "api_forced_setting" the winner's own settings.
//   faxapi_soak kill ROUNDS   a process killed at a random point inside IfxLock or
//                             IfxStartMultiJob; the next process waits no longer than a timeout,
//                             trusts no damaged record and locks with its own settings.
// Exits 0 when every round held, 1 with the first broken property otherwise.
#include <faxapi.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/exports/sample_records.h"
#include "support/child_processes.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::Bytes;
using faxapi::testing::ScopedMachine;

constexpr int kRacers = 8;
// No process of a round may take longer than this; a longer wait is a finding.
constexpr auto kTimeout = std::chrono::seconds(30);

std::string UserOf(int racer, int round) {
  return "soak-" + std::to_string(round) + "-" + std::to_string(racer);
}

// What a racer did, sent to the parent through a pipe.
struct Report {
  std::int32_t id;
  std::int32_t action;
  std::int32_t locked;  // IfxLock's answer
};

enum Action : std::int32_t { kLock, kMultiJobLock, kForcedUnlockLock, kLockUnlock, kActions };

// What the rounds saw, for the summary.
struct Tally {
  int wins = 0;            // racers that got the lock
  int refused = 0;         // racers refused while another held it
  int victim_locks = 0;    // kills after the victim's lock was whole
  int victim_partial = 0;  // kills that left records without a whole lock
} tally;

bool Fail(int round, const std::string& what) {
  std::fprintf(stderr, "round %d: %s\n", round, what.c_str());
  return false;
}

// Waits for a child at most until the deadline, then kills it; its exit code, or -1 when it had
// to be killed.
int WaitWithin(int pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const int done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool ReadFully(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point until) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    pollfd ready{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = ::read(fd, bytes, size);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The user id stored in "api_forced_setting", or nothing when the record is missing or damaged.
std::optional<std::string> StoredUser() {
  const auto settings = faxapi::testing::ForcedSettingItems();
  if (!settings || !settings->isObject() || !(*settings)["userid"].isString()) return std::nullopt;
  return (*settings)["userid"].asString();
}

void ClearRecords() {
  std::error_code ignored;
  fs::remove_all(faxapi::testing::SampleRecordFolder(), ignored);
}

// One racer: opens a session (each has an id of its own), waits for the start, acts, reports, waits
// for the end of the round and leaves what it holds.
int Racer(int racer, int round, int start_fd, int report_fd, int end_fd, std::uint32_t seed) {
  IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
  if (!handle || IfxUserID(handle, UserOf(racer, round).c_str()) != 0) return 2;
  const auto action = static_cast<Action>(seed % kActions);
  char go = 0;
  if (::read(start_fd, &go, 1) != 1) return 3;
  Report report{faxapi::testing::SessionId(handle), action, -100};
  switch (action) {
    case kLock:
      report.locked = IfxLock(handle);
      break;
    case kMultiJobLock:
      IfxStartMultiJob(handle);
      report.locked = IfxLock(handle);
      break;
    case kForcedUnlockLock:
      IfxForcedUnlock(handle);
      report.locked = IfxLock(handle);
      break;
    default:
      report.locked = IfxLock(handle);
      if (report.locked == 0 && IfxUnlock(handle) != 0) report.locked = -200;
      break;
  }
  if (::write(report_fd, &report, sizeof report) != sizeof report) return 4;
  if (::read(end_fd, &go, 1) != 1) return 5;
  if (action == kMultiJobLock) IfxEndMultiJob(handle, 1);
  IfxUnlock(handle);
  IfxForcedUnlock(handle);
  IfxUnlock(handle);
  return IfxClose(handle) == 0 ? 0 : 6;
}

bool RaceRound(int round, std::mt19937& random) {
  ClearRecords();
  int start[2], end[2];
  if (::pipe(start) != 0 || ::pipe(end) != 0) return Fail(round, "no pipe");
  std::vector<int> reports(kRacers), pids(kRacers);
  std::vector<std::uint32_t> seeds(kRacers);
  for (int i = 0; i < kRacers; ++i) {
    int report[2];
    if (::pipe(report) != 0) return Fail(round, "no pipe");
    seeds[i] = random();
    pids[i] = faxapi::testing::StartChild(
        [&, i, report] { return Racer(i, round, start[0], report[1], end[0], seeds[i]); });
    ::close(report[1]);
    reports[i] = report[0];
  }
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  const std::string go(kRacers, 'g');
  bool held = ::write(start[1], go.data(), go.size()) == kRacers;

  std::vector<Report> got(kRacers);
  for (int i = 0; i < kRacers && held; ++i) {
    if (!ReadFully(reports[i], &got[i], sizeof got[i], deadline)) {
      held = Fail(round, "racer " + std::to_string(i) + " did not report within the timeout");
    }
  }
  if (held) {
    // Checked while every racer still holds what it won.
    int winners = 0, breakers = 0;
    for (const Report& report : got) {
      tally.wins += report.locked == 0;
      tally.refused += report.locked == 10;
      winners += report.locked == 0 && report.action != kLockUnlock;
      breakers += report.action == kForcedUnlockLock || report.action == kLockUnlock;
    }
    if (winners > 1 + breakers) {
      held = Fail(round, std::to_string(winners) + " owners without a forced unlock between");
    }
    const auto lock = faxapi::testing::SampleRecordBytes("api_lock");
    if (lock) {
      int owner = -1;
      for (int i = 0; i < kRacers; ++i) {
        if (got[i].locked == 0 && faxapi::testing::IdBytes(got[i].id) == *lock) owner = i;
      }
      const auto user = StoredUser();
      if (owner < 0) {
        held = Fail(round, "\"api_lock\" holds no winner's id (" + std::to_string(lock->size()) +
                               " bytes)");
      } else if (!user) {
        held = Fail(round, "\"api_forced_setting\" is missing or damaged beside the lock");
      } else if (*user != UserOf(owner, round)) {
        held = Fail(round, "\"api_forced_setting\" holds " + *user + ", the owner is " +
                               UserOf(owner, round));
      }
    } else if (winners > 0 && breakers == 0) {
      held = Fail(round, "a racer won, but there is no \"api_lock\"");
    }
  }
  const std::string done(kRacers, 'e');
  [[maybe_unused]] const auto written = ::write(end[1], done.data(), done.size());
  for (int i = 0; i < kRacers; ++i) {
    const int code = WaitWithin(pids[i], deadline);
    if (code != 0 && held) {
      held = Fail(round, "racer " + std::to_string(i) + " ended with " + std::to_string(code));
    }
    ::close(reports[i]);
  }
  for (int fd : {start[0], start[1], end[0], end[1]}) ::close(fd);
  return held;
}

// A process killed somewhere inside IfxLock or IfxStartMultiJob, then a process that must get
// the lock with its own settings within the timeout.
bool KillRound(int round, std::mt19937& random, std::chrono::microseconds longest_call) {
  const bool multi_job = random() % 2;
  const auto delay = std::chrono::microseconds(random() % (longest_call.count() / 2 + 1));
  int ready[2];
  if (::pipe(ready) != 0) return Fail(round, "no pipe");
  const int victim = faxapi::testing::StartChild([&] {
    IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
    if (!handle || IfxUserID(handle, "victim") != 0) return 2;
    [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
    if (multi_job) IfxStartMultiJob(handle);
    IfxLock(handle);
    ::pause();  // killed here at the latest
    return 0;
  });
  char byte = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  if (!ReadFully(ready[0], &byte, 1, deadline)) return Fail(round, "the victim did not start");
  std::this_thread::sleep_for(delay);
  ::kill(victim, SIGKILL);
  faxapi::testing::WaitChild(victim);
  ::close(ready[0]);
  ::close(ready[1]);
  const auto left = faxapi::testing::SampleRecordBytes("api_lock");
  if (left && left->size() == 4) {
    ++tally.victim_locks;
  } else if (fs::exists(faxapi::testing::SampleRecordFolder()) &&
             !fs::is_empty(faxapi::testing::SampleRecordFolder())) {
    ++tally.victim_partial;
  }

  const std::string user = "survivor-" + std::to_string(round);
  const int survivor = faxapi::testing::StartChild([&] {
    IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
    if (!handle || IfxUserID(handle, user.c_str()) != 0) return 2;
    // A whole lock of the victim refuses; a damaged one is not trusted: forced unlock clears it.
    if (IfxLock(handle) != 0 && (IfxForcedUnlock(handle) != 0 || IfxLock(handle) != 0)) return 3;
    const auto lock = faxapi::testing::SampleRecordBytes("api_lock");
    if (!lock || *lock != faxapi::testing::IdBytes(faxapi::testing::SessionId(handle))) return 4;
    if (StoredUser() != user) return 5;
    if (IfxUnlock(handle) != 0) return 6;
    if (multi_job) IfxForcedUnlock(handle), IfxUnlock(handle);
    return IfxClose(handle) == 0 ? 0 : 7;
  });
  const int code = WaitWithin(survivor, std::chrono::steady_clock::now() + kTimeout);
  static const char* const kWhat[] = {"",
                                      "",
                                      "could not open a session",
                                      "could not lock, even after a forced unlock",
                                      "\"api_lock\" does not hold its id",
                                      "\"api_forced_setting\" does not hold its settings",
                                      "could not unlock",
                                      "could not close"};
  if (code == -1) return Fail(round, "the next process waited beyond the timeout");
  if (code != 0) {
    return Fail(round, std::string("the next process ") +
                           (code > 0 && code < 8 ? kWhat[code] : "crashed") + " (" +
                           std::to_string(code) + ")");
  }
  ClearRecords();
  return true;
}

// How long a lock takes here, so that kills land inside the calls.
std::chrono::microseconds LongestCall() {
  IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
  auto longest = std::chrono::microseconds(1000);
  for (int i = 0; i < 3 && handle; ++i) {
    const auto start = std::chrono::steady_clock::now();
    IfxStartMultiJob(handle);
    IfxLock(handle);
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start));
    IfxEndMultiJob(handle, 1);
    IfxUnlock(handle);
    IfxForcedUnlock(handle);
    IfxUnlock(handle);
  }
  if (handle) IfxClose(handle);
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string attack = argc == 3 ? argv[1] : "";
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 0;
  if ((attack != "race" && attack != "kill") || rounds <= 0) {
    std::fprintf(stderr, "usage: %s race|kill ROUNDS\n", argv[0]);
    return 2;
  }
  ScopedMachine machine;
  faxapi::testing::InstallSampleDriver();
  std::mt19937 random(std::random_device{}());
  const auto longest_call = LongestCall();
  ClearRecords();
  const auto start = std::chrono::steady_clock::now();
  for (int round = 1; round <= rounds; ++round) {
    const bool held =
        attack == "race" ? RaceRound(round, random) : KillRound(round, random, longest_call);
    if (!held) return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (attack == "race") {
    std::printf("race: %d rounds of %d processes held in %.1f s: %d locks won, %d refused\n",
                rounds, kRacers, seconds, tally.wins, tally.refused);
  } else {
    std::printf(
        "kill: %d rounds held in %.1f s: %d kills after a whole lock, %d inside the records, "
        "%d before any record\n",
        rounds, seconds, tally.victim_locks, tally.victim_partial,
        rounds - tally.victim_locks - tally.victim_partial);
  }
  return 0;
}
