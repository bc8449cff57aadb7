// A warm session on the sample printer (open, ten setters, lock, unlock, close) beside two floors:
// the record-level floor (its record writes, reads and mutex holds through the platform calls)
// and the native floor (the same work the session must do, done directly with Linux calls).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <json/reader.h>
#include <minizip/unzip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/capsdb_module.h"
#include "core/compression.h"
#include "sample_session.h"
#include "support/printers.h"

namespace {

namespace fs = std::filesystem;
using faxapi::bench::Job;
using faxapi::bench::kSampleRecordFolder;
using faxapi::bench::RunSession;
using faxapi::bench::SampleMachine;

const std::u16string kMutexName = u"Global\\C:/ProgramData/TOLVA_DRV/TOLVA FAX Sample/TOLVA FAX";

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

// Writes a temporary file of the record's and moves it over the record, as the session does.
void Write(const std::u16string& folder, const std::u16string& name,
           const std::vector<std::uint8_t>& bytes) {
  const FolderMutex hold;
  const std::u16string temporary = folder + u"\\~" + name + u".tmp";
  DeleteFileW(temporary.c_str());
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(temporary.c_str(), (folder + u"\\" + name).c_str(), MOVEFILE_REPLACE_EXISTING);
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
void RunRecordFloor(const std::vector<std::uint8_t>& settings) {
  const std::u16string lock = kSampleRecordFolder + u"\\api_lock";
  const std::u16string forced = kSampleRecordFolder + u"\\api_forced_setting";
  std::vector<std::uint8_t> read;
  Exists(lock);
  Write(kSampleRecordFolder, u"api_forced_setting", settings);
  Exists(lock);
  Write(kSampleRecordFolder, u"api_lock", {1, 2, 3, 4});
  Read(lock, read);
  Remove(forced);
  Remove(lock);
  Remove(forced);
  Exists(lock);
}

// A record of the size that the session writes.
std::vector<std::uint8_t> SettingsRecord() {
  std::vector<std::uint8_t> bytes(1100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

// The work a warm session must do, done directly with Linux calls on the same machine: the
// printer data, driver information and ini values read from their files as often as the session
// reads them, both modules loaded and freed, the capabilities object made and released with stub
// callbacks, the real settings export compressed, the archive entries read and parsed, the local
// copy of the hook module checked against the plug-in repository's entry (its size and CRC-32),
// and the record and cache operations (the archive indexes and the wording tables read), each
// under a cross-process lock as often as the session takes its mutexes.
class NativeSession {
 public:
  // The session's counts of each kind of work.
  static constexpr int kPrinterDataReads = 53;
  static constexpr int kDriverReads = 4;
  static constexpr int kIniReads = 5;
  static constexpr int kMutexHolds = 25;
  static constexpr int kArchiveOpens = 2;
  static constexpr int kCacheReads = 2;
  // The hook module of the sample driver's list.
  static constexpr char kHookModule[] = "tolvfxue.dll";

  explicit NativeSession(const SampleMachine& sample) {
    const fs::path machine = sample.machine().folder();
    const fs::path drive_c = sample.machine().drive_c();
    const fs::path driver = drive_c / "Windows/System32/spool/drivers/x64/3";
    const fs::path product = drive_c / "ProgramData/TOLVA_DRV/TOLVA FAX Sample";
    printer_file_ = machine / "spooler/printers/TOLVA%20FAX.json";
    drivers_file_ = machine / "spooler/drivers.json";
    ini_file_ = driver / "tolvfxcl.ini";
    config_module_ = driver / "tolvfxui.dll";
    capsdb_module_ = driver / "tolvfxdb.dll";
    archive_ = driver / "tolvfxmd.cfz";
    repository_ = driver / "tolvfxpl.dlz";
    hook_copy_ = product / "_common/dlz" / kHookModule;
    repository_cache_file_ = product / "_common/dlz_index.dat";
    records_ = product / "TOLVA FAX";
    cache_file_ = product / "_common/cfz_index.dat";
    lock_file_ = machine / "native-floor.lock";
    std::error_code error;
    for (fs::recursive_directory_iterator it(product / "_common", error), end; !error && it != end;
         it.increment(error)) {
      if (!it->is_regular_file()) continue;
      stamped_.push_back(it->path());
      if (it->path().parent_path().parent_path().parent_path().filename() == "wording") {
        wording_caches_.push_back(it->path());  // the tables of the model's language
      }
    }
    const auto model =
        faxapi::testing::PrinterValue(u"TOLVA FAX", u"common_scope::PrinterModelName");
    if (model && model->bytes.size() >= 2) {
      model_.assign(reinterpret_cast<const char16_t*>(model->bytes.data()),
                    model->bytes.size() / 2 - 1);
    }
    ok_ = ReadSettingsText(sample.job()) && !stamped_.empty() && CheckHookCopy();
  }
  ~NativeSession() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
  }

  bool ok() const { return ok_; }
  // The time that the hook module's copy check took in every run so far.
  std::chrono::steady_clock::duration hook_check_time() const { return hook_check_time_; }

  void Run() {
    std::vector<char> bytes;
    for (int i = 0; i < kPrinterDataReads; ++i) ReadWhole(printer_file_, bytes);
    for (int i = 0; i < kDriverReads; ++i) ReadWhole(drivers_file_, bytes);
    for (int i = 0; i < kIniReads; ++i) ReadWhole(ini_file_, bytes);
    LoadModulesAndObject();
    uLongf size = compressBound(static_cast<uLong>(settings_text_.size()));
    std::vector<std::uint8_t> record(size + 4);
    compress2(record.data() + 4, &size, reinterpret_cast<const Bytef*>(settings_text_.data()),
              static_cast<uLong>(settings_text_.size()), Z_DEFAULT_COMPRESSION);
    record.resize(size + 4);
    for (int i = 0; i < kArchiveOpens; ++i) {
      ReadArchiveEntry(i == 0 ? "metadata/config/hookmodules.json"
                              : "metadata/wording/common/english.json");
    }
    int holds = 0;
    const auto locked = [&](auto&& action) {
      ++holds;
      while (::flock(lock_fd_, LOCK_EX) != 0) {
      }
      action();
      ::flock(lock_fd_, LOCK_UN);
    };
    for (int i = 0; i < kCacheReads; ++i) locked([&] { ReadWhole(cache_file_, bytes); });
    const auto check_start = std::chrono::steady_clock::now();
    locked([&] { ReadWhole(repository_cache_file_, bytes); });
    locked([&] { CheckHookCopy(); });
    hook_check_time_ += std::chrono::steady_clock::now() - check_start;
    for (const fs::path& file : wording_caches_) locked([&] { ReadWhole(file, bytes); });
    const fs::path lock = records_ / "api_lock";
    const fs::path forced = records_ / "api_forced_setting";
    locked([&] { Stat(lock); });
    locked([&] { ReplaceWhole(forced, record, 0600); });
    locked([&] { Stat(lock); });
    locked([&] { ReplaceWhole(lock, {1, 2, 3, 4}, 0666); });
    locked([&] { ReadWhole(lock, bytes); });
    locked([&] { ::unlink(forced.c_str()); });
    locked([&] { ::unlink(lock.c_str()); });
    locked([&] { ::unlink(forced.c_str()); });
    locked([&] { Stat(lock); });
    // The remaining holds guard the stamp reads of the caches, the archive and the folders.
    for (std::size_t i = 0; holds < kMutexHolds; ++i) {
      locked([&] { Stat(stamped_[i % stamped_.size()]); });
    }
  }

 private:
  static void ReadWhole(const fs::path& file, std::vector<char>& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    bytes.resize(8192);
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ::close(fd);
  }
  // Replaces a record whole, as the session does: the bytes go to a temporary file of their own
  // (one left by a process that died removed first), which then takes the record's place.
  static void ReplaceWhole(const fs::path& file, const std::vector<std::uint8_t>& bytes,
                           mode_t mode) {
    const fs::path temporary = file.parent_path() / ("~" + file.filename().string() + ".tmp");
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return;
    const bool written = ::write(fd, bytes.data(), bytes.size()) ==
                         static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
  }
  static bool Stat(const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0;
  }

  void LoadModulesAndObject() {
    void* config = ::dlopen(config_module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* capsdb = ::dlopen(capsdb_module_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (capsdb) {
      using Create = faxapi::CDBHandle (*)(const WCHAR*, const faxapi::CDB_DataAccess_S*,
                                           const void*, const WCHAR*, INT, INT, void*);
      using Release = void (*)(faxapi::CDBHandle);
      const auto create = reinterpret_cast<Create>(::dlsym(capsdb, "CDB_CreateObject"));
      const auto release = reinterpret_cast<Release>(::dlsym(capsdb, "CDB_ReleaseObject"));
      const faxapi::CDB_DataAccess_S access{
          nullptr, [](void*, const WCHAR*, BYTE*, INT, DWORD*) -> INT { return 0; },
          [](void*, const WCHAR*, const BYTE*, INT) -> INT { return 0; }};
      if (create && release) {
        if (faxapi::CDBHandle object =
                create(model_.c_str(), &access, nullptr, u"reader", 0, 0, nullptr)) {
          release(object);
        }
      }
      ::dlclose(capsdb);
    }
    if (config) ::dlclose(config);
  }

  // Whether the local copy of the hook module holds the plug-in repository's entry: its size and
  // CRC-32.
  bool CheckHookCopy() const {
    unzFile zip = unzOpen64(repository_.c_str());
    if (!zip) return false;
    unz_file_info64 info{};
    const bool found = unzLocateFile(zip, kHookModule, 0) == UNZ_OK &&
                       unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) ==
                           UNZ_OK;
    unzClose(zip);
    const int fd = ::open(hook_copy_.c_str(), O_RDONLY | O_CLOEXEC);
    if (!found || fd < 0) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    std::vector<unsigned char> bytes(info.uncompressed_size);
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    ::close(fd);
    return n == static_cast<ssize_t>(bytes.size()) &&
           crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())) == info.crc;
  }

  // Reads an entry of the archive and parses its document.
  void ReadArchiveEntry(const char* entry) const {
    unzFile zip = unzOpen64(archive_.c_str());
    if (!zip) return;
    std::string text;
    if (unzLocateFile(zip, entry, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
      char chunk[2048];
      for (int n; (n = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    Json::Value document;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &document, &errors);
  }

  // The settings text of a lock with the session's values: its record, decompressed.
  bool ReadSettingsText(const Job& job) {
    lock_fd_ = ::open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    IFXHANDLE h = IfxOpenEx(faxapi::testing::kSamplePrinter);
    if (!h || lock_fd_ < 0) return false;
    bool read = false;
    if (faxapi::bench::ApplySettings(h, job) && IfxLock(h) == 0) {
      std::ifstream in(records_ / "api_forced_setting", std::ios::binary);
      const std::vector<std::uint8_t> record((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
      std::vector<std::uint8_t> text;
      read = faxapi::DecompressData(record.data(), record.size(), &text);
      settings_text_.assign(text.begin(), text.end());
      IfxUnlock(h);
    }
    IfxClose(h);
    return read && !settings_text_.empty();
  }

  fs::path printer_file_, drivers_file_, ini_file_, config_module_, capsdb_module_, archive_,
      repository_, hook_copy_, records_, cache_file_, repository_cache_file_, lock_file_;
  std::vector<fs::path> stamped_;
  std::vector<fs::path> wording_caches_;
  std::u16string model_;
  std::string settings_text_;
  int lock_fd_ = -1;
  bool ok_ = false;
  std::chrono::steady_clock::duration hook_check_time_{};
};

void WarmSession(benchmark::State& state) {
  const SampleMachine machine;
  if (!machine.ok()) return state.SkipWithError("the session failed");
  for (auto _ : state) benchmark::DoNotOptimize(RunSession(machine.job()));
}
BENCHMARK(WarmSession)->Unit(benchmark::kMicrosecond);

void WarmSessionRecordFloor(benchmark::State& state) {
  const SampleMachine machine;
  const auto record = SettingsRecord();
  for (auto _ : state) RunRecordFloor(record);
}
BENCHMARK(WarmSessionRecordFloor)->Unit(benchmark::kMicrosecond);

void WarmSessionNativeFloor(benchmark::State& state) {
  const SampleMachine machine;
  NativeSession native(machine);
  if (!machine.ok() || !native.ok()) return state.SkipWithError("the setup failed");
  for (auto _ : state) native.Run();
}
BENCHMARK(WarmSessionNativeFloor)->Unit(benchmark::kMicrosecond);

// The session and its native floor in turn, timed apart: the counters give each one's time and
// their ratio. Run with --benchmark_repetitions=10 for the median and spread.
void WarmSessionOverNativeFloor(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SampleMachine machine;
  NativeSession native(machine);
  if (!machine.ok() || !native.ok()) return state.SkipWithError("the setup failed");
  Clock::duration session{}, floor{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(RunSession(machine.job()));
    const auto middle = Clock::now();
    native.Run();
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
  // The part of the floor that checks the hook module's copy, which the session has done since
  // the copy must hold the repository's entry.
  state.counters["hook_check_us"] = us(native.hook_check_time());
}
BENCHMARK(WarmSessionOverNativeFloor)->Unit(benchmark::kMicrosecond);

// A warm session on a printer with unrelated files in its record folder beside one on a printer
// without: the two in turn, so that both see the same load of the machine.
void WarmSessionWithExtraRecordFiles(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const SampleMachine machine;
  const std::string clean = std::string(faxapi::testing::kSamplePrinter) + " 2";
  faxapi::testing::InstallSampleDriver(clean);
  if (!machine.ok() || !RunSession(machine.job(), clean.c_str())) {
    return state.SkipWithError("the session failed");
  }
  const fs::path records =
      machine.machine().drive_c() / "ProgramData/TOLVA_DRV/TOLVA FAX Sample/TOLVA FAX";
  for (int i = 0; i < state.range(0); ++i) {
    std::ofstream(records / ("unrelated_" + std::to_string(i) + ".dat")) << i;
  }
  Clock::duration crowded{}, alone{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(RunSession(machine.job()));
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(RunSession(machine.job(), clean.c_str()));
    alone += Clock::now() - middle;
    crowded += middle - start;
  }
  const auto us = [&](Clock::duration total) {
    return std::chrono::duration<double, std::micro>(total).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["crowded_us"] = us(crowded);
  state.counters["alone_us"] = us(alone);
  state.counters["ratio"] = us(crowded) / us(alone);
}
BENCHMARK(WarmSessionWithExtraRecordFiles)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
