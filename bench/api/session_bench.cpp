// A warm session on the sample printer (open, ten setters, lock, unlock, close) beside its floor:
// the record writes, reads and mutex holds of that session done directly with the platform calls.
// Most of the rest is the driver's: the capabilities module is loaded and its object made for
// every session, and the printer data is read some forty times.
#include <benchmark/benchmark.h>
#include <faxapi.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::kSamplePrinter;

// The folder of the sample printer's records, as a Windows path and on the host.
const std::u16string kFolder = u"C:\\ProgramData\\TOLVA_DRV\\TOLVA FAX Sample\\TOLVA FAX";
const std::u16string kMutexName = u"Global\\C:/ProgramData/TOLVA_DRV/TOLVA FAX Sample/TOLVA FAX";

template <std::size_t N>
void Put(char (&slot)[N], const char* text) {
  std::memset(slot, 0, N);
  std::strncpy(slot, text, N - 1);
}

struct Job {
  Job() {
    Put(names.company, "Tolva Inc.");
    Put(names.contact, "A. Reader");
    const char address[] = "03-1111-2222";
    destination.resize(sizeof(std::uint32_t) + sizeof address);
    const std::uint32_t line = IFX_LINE_G3;
    std::memcpy(destination.data(), &line, sizeof line);
    std::memcpy(destination.data() + sizeof line, address, sizeof address);
    Put(from.company, "Example Ltd.");
    Put(from.contact, "B. Writer");
    Put(from.fax_number, "03-9999-0000");
    Put(to.company, "Tolva Inc.");
    Put(to.contact, "A. Reader");
  }
  IfxDestinationNameRecord names{};
  std::vector<char> destination;
  IfxCoverPageFromRecord from{};
  IfxCoverPageToRecord to{};
};

// One session; false when any call fails.
bool RunSession(const Job& job) {
  IFXHANDLE h = IfxOpenEx(kSamplePrinter);
  if (!h) return false;
  const auto* destination = reinterpret_cast<const IfxDestinationRecord*>(job.destination.data());
  const int32_t codes[] = {
      IfxSenderIndiv(h, destination, &job.names),
      IfxCoverPage(h, 2, 1),
      IfxCoverPageFrom(h, &job.from),
      IfxCoverPageTo(h, &job.to),
      IfxCoverPageMessage(h, "Please find the offer attached."),
      IfxSpecifyCoverPage(h, "C:\\sheets\\offer.fcp"),
      IfxStartTime(h, 1, 1830),
      IfxTTI(h, 2),
      IfxUserCode(h, "0042"),
      IfxUserID(h, "reader"),
      IfxLock(h),
      IfxUnlock(h),
      IfxClose(h),
  };
  for (const int32_t code : codes) {
    if (code != 0) return false;
  }
  return true;
}

// The folder mutex held for one step, as every record operation holds it.
class FolderMutex {
 public:
  FolderMutex() : mutex_(CreateMutexW(nullptr, FALSE, kMutexName.c_str())) {
    WaitForSingleObject(mutex_, INFINITE);
  }
  ~FolderMutex() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};

bool Exists(const std::u16string& path) {
  const FolderMutex hold;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

void Write(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
  const FolderMutex hold;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void Read(const std::u16string& path, std::vector<std::uint8_t>& bytes) {
  const FolderMutex hold;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  bytes.resize(4096);
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  CloseHandle(file);
}

void Remove(const std::u16string& path) {
  const FolderMutex hold;
  DeleteFileW(path.c_str());
}

// The record-level work of one session, step by step as the session does it: lock (the lock
// record looked for, the settings written, the lock looked for and written), unlock (the lock
// read, the settings and the lock removed, the settings once more), close (the lock looked for).
void RunFloor(const std::vector<std::uint8_t>& settings) {
  const std::u16string lock = kFolder + u"\\api_lock";
  const std::u16string forced = kFolder + u"\\api_forced_setting";
  std::vector<std::uint8_t> read;
  Exists(lock);
  Write(forced, settings);
  Exists(lock);
  Write(lock, {1, 2, 3, 4});
  Read(lock, read);
  Remove(forced);
  Remove(lock);
  Remove(forced);
  Exists(lock);
}

// A machine with the sample printer, its record folder made by one session.
class SampleMachine {
 public:
  SampleMachine() {
    faxapi::testing::InstallSampleDriver();
    ok_ = RunSession(job_);
  }
  bool ok() const { return ok_; }
  const Job& job() const { return job_; }

 private:
  faxapi::testing::ScopedMachine machine_;
  Job job_;
  bool ok_ = false;
};

// A record of the size that the session writes.
std::vector<std::uint8_t> SettingsRecord() {
  std::vector<std::uint8_t> bytes(1100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

void WarmSession(benchmark::State& state) {
  const SampleMachine machine;
  if (!machine.ok()) return state.SkipWithError("the session failed");
  for (auto _ : state) benchmark::DoNotOptimize(RunSession(machine.job()));
}
BENCHMARK(WarmSession)->Unit(benchmark::kMicrosecond);

void WarmSessionFloor(benchmark::State& state) {
  const SampleMachine machine;
  const auto record = SettingsRecord();
  for (auto _ : state) RunFloor(record);
}
BENCHMARK(WarmSessionFloor)->Unit(benchmark::kMicrosecond);

// Both in turn, timed apart: the counters give each one's time and their ratio.
void WarmSessionOverFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SampleMachine machine;
  if (!machine.ok()) return state.SkipWithError("the session failed");
  const auto record = SettingsRecord();
  Clock::duration session{}, floor{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(RunSession(machine.job()));
    const auto middle = Clock::now();
    RunFloor(record);
    floor += Clock::now() - middle;
    session += middle - start;
  }
  const auto us = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["session_us"] = us(session);
  state.counters["floor_us"] = us(floor);
  state.counters["ratio"] = us(session) / us(floor);
}
BENCHMARK(WarmSessionOverFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
