// The machine of one test through the library's C boundary, the same to the tests on both
// platforms. Over the stand-in it is a fresh machine folder (ScopedMachine); built for Windows it
// is the Wine prefix of the run, which each test leaves as it found it: the printers it added are
// deleted, and the driver's storage folders and its modules' registry keys removed.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi::testing {

#ifdef _WIN32
inline constexpr bool kWindowsBuild = true;
#else
inline constexpr bool kWindowsBuild = false;
#endif

// Whether the process runs on Wine (its ntdll exports wine_get_version).
bool OnWine();

// Skips a test that needs what only the stand-in offers (its failure settings, its logs, tokens
// of other users, a process ended at a given file change).
#define FAXAPI_STAND_IN_ONLY(reason) \
  if (::faxapi::testing::kWindowsBuild) GTEST_SKIP() << "needs the stand-in machine: " << reason
// Skips a test under Wine, which lacks the Windows behaviour that the test needs.
#define FAXAPI_SKIP_ON_WINE(reason) \
  if (::faxapi::testing::OnWine()) GTEST_SKIP() << "Wine lacks this: " << reason

// The host path of an absolute Windows path of the machine ("C:\\ProgramData\\...").
std::filesystem::path HostPath(WStringView windows_path);

class TestMachine {
 public:
  // settings: the stand-in's machine settings (code_page, user_name, gdi_failures, ...); a
  // test that gives any skips on Windows first.
  explicit TestMachine(const Json::Value& settings = Json::Value(Json::objectValue));
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // A host folder of the test's own, for files that only the test's processes read.
  const std::filesystem::path& scratch() const;
  // Rewrites the stand-in's machine settings; a failure of the test on Windows.
  void SetSettings(const Json::Value& settings) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The process's current folder and PATH (the host's, PATH holding the one folder) for one test,
// restored at the end: the folders that the module loader searches besides the system's own.
class ScopedSearchFolders {
 public:
  ScopedSearchFolders(const std::filesystem::path& current, const std::filesystem::path& on_path);
  ~ScopedSearchFolders();
  ScopedSearchFolders(const ScopedSearchFolders&) = delete;
  ScopedSearchFolders& operator=(const ScopedSearchFolders&) = delete;

 private:
  std::filesystem::path previous_current_;
  std::string previous_path_;
  bool had_path_ = false;
};

// Makes the host file, failing when it exists already: one process at a time wins.
bool MakeFileExclusively(const std::filesystem::path& file);

// Whether nobody but the host file's owner may read or write it.
bool OnlyTheOwnerMayRead(const std::filesystem::path& file);

// The name of the user the process runs as (GetUserNameW), as the storage folders name it.
std::string CurrentUserName();
// The common documents folder ("C:\\Users\\Public\\Documents" on Windows), UTF-8.
std::string CommonDocumentsFolder();

// The message boxes shown on the stand-in machine, oldest first, each as it logs them (text,
// caption, type, owner, mutexes_owned). Stand-in only.
std::vector<Json::Value> MessageBoxes(const TestMachine& machine);

// A document printed on the machine.
struct PrintedEscape {
  int escape = 0;
  std::vector<std::uint8_t> bytes;
};
struct PrintedJob {
  std::string printer;   // UTF-8
  std::string document;  // UTF-8
  std::vector<PrintedEscape> escapes;
  std::string state;  // "printing", "ended" or "aborted"
};
// Every document printed on the stand-in machine, oldest first. Stand-in only.
std::vector<PrintedJob> PrintedJobs();
// The names of the documents printed on the sample printer (InstallSampleDriver without a port),
// oldest first: over the stand-in its record of printed jobs; on Windows the titles of the jobs
// that the printer's port wrote to its file.
std::vector<std::string> PrintedDocuments();

// Ends the process at its step-th change of a file from now on. Stand-in only.
void EndProcessAtFileChange(int step);
// The calling thread runs as the named user from now on; the process's user again when empty.
// Stand-in only.
void ImpersonateUser(WStringView user);

}  // namespace faxapi::testing
