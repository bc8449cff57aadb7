// The test machine on Windows: the prefix of the run, left as each test found it.
#include "support/test_machine.h"

#include <aclapi.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "support/child_processes.h"
#include "support/windows/machine_state.h"

namespace faxapi::testing {
namespace {

namespace fs = std::filesystem;

// The scratch folder of the test, handed to its children.
constexpr wchar_t kScratchVariable[] = L"FAXAPI_TEST_SCRATCH";

// What the library and the sample driver leave behind: the driver's storage folders and the
// registry keys of the job-code store, the cached authentication and the sample plug-in.
void RemoveDriverState() {
  // Errors are dropped because a missing folder or key is the normal case on a clean machine, and
  // because the destructor of TestMachine calls this, where an exception would end the process.
  std::error_code ignored;
  fs::remove_all(L"C:\\ProgramData\\TOLVA_DRV", ignored);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\TOLVA");
}

fs::path NewScratchFolder() {
  // The process id keeps test programs running side by side apart, and the counter the machines of
  // one process: process 4120 gets faxapi-test-4120-1, then faxapi-test-4120-2.
  static std::atomic<int> count{0};
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / ("faxapi-test-" + std::to_string(GetCurrentProcessId()) +
                                            "-" + std::to_string(++count));
  fs::create_directories(folder);
  return folder;
}

std::string Utf8(const std::wstring& text) {
  // The explicit length keeps the terminator out of both the measuring call and the converting
  // one. Empty text measures 0 and gives an empty string.
  const int length = static_cast<int>(text.size());
  std::string utf8(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

// The recorded failure stands even if a caller catches the exception. Since this never returns,
// callers with a result type need no return statement.
[[noreturn]] void StandInOnly(const char* what) {
  ADD_FAILURE() << what << " is the stand-in machine's alone";
  throw std::logic_error(what);
}

}  // namespace

fs::path ScratchFolder() {
  wchar_t scratch[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(kScratchVariable, scratch, MAX_PATH);
  // Zero means the variable is unset, so no TestMachine is alive here or in the parent. A value
  // too long for the buffer is reported as the size needed, at least MAX_PATH, and the buffer
  // can't be used then.
  if (length == 0 || length >= MAX_PATH) throw std::logic_error("no test machine");
  return scratch;
}

// One flag per process, handed out by reference so that the driver's installation can set it and
// TestMachine can clear it.
bool& SampleDriverCopied() {
  static bool copied = false;
  return copied;
}

bool OnWine() {
  // Only Wine's ntdll exports wine_get_version.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

fs::path HostPath(WStringView windows_path) { return fs::path(WString(windows_path)); }

struct TestMachine::State {
  fs::path scratch;
  bool owner = false;  // false in a child, which uses its parent's machine
};

TestMachine::TestMachine(const Json::Value& settings) : state_(std::make_unique<State>()) {
  if (!settings.empty()) ADD_FAILURE() << "machine settings are the stand-in's alone";
  // A child takes the folder from the environment it inherited and returns before the cleanup
  // below, which would delete state its parent's test is still using.
  if (IsChildProcess()) {
    state_->scratch = ScratchFolder();
    return;
  }
  state_->owner = true;
  SampleDriverCopied() = false;
  RemoveDriverState();
  state_->scratch = NewScratchFolder();
  // Children started from here on inherit the variable, and ScratchFolder reads it in this process
  // too.
  SetEnvironmentVariableW(kScratchVariable, state_->scratch.c_str());
}

TestMachine::~TestMachine() {
  // Only the process that set the machine up takes it down; a child ending early leaves the
  // printers and folders to its parent.
  if (!state_->owner) return;
  DeleteTestPrinters();
  RemoveDriverState();
  // A null value deletes the variable, so ScratchFolder throws again until the next machine
  // begins.
  SetEnvironmentVariableW(kScratchVariable, nullptr);
  std::error_code ignored;
  fs::remove_all(state_->scratch, ignored);
}

const fs::path& TestMachine::scratch() const { return state_->scratch; }

void TestMachine::SetSettings(const Json::Value& settings) const {
  if (!settings.empty()) ADD_FAILURE() << "machine settings are the stand-in's alone";
}

ScopedSearchFolders::ScopedSearchFolders(const fs::path& current, const fs::path& on_path)
    : previous_current_(fs::current_path()) {
  // Both folders are made before anything is switched, since current_path throws on a missing
  // folder. The old working folder was already saved in the initializer.
  fs::create_directories(current);
  fs::create_directories(on_path);
  wchar_t path[32767];
  const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
  // An unset or empty PATH counts as none, and the destructor then removes the variable instead of
  // restoring a value.
  had_path_ = length > 0 && length < 32767;
  if (had_path_) previous_path_ = fs::path(path).string();
  // Replaces PATH for the whole process rather than extending it, so programs and libraries in the
  // usual folders aren't found through it meanwhile.
  SetEnvironmentVariableW(L"PATH", on_path.c_str());
  fs::current_path(current);
}

ScopedSearchFolders::~ScopedSearchFolders() {
  std::error_code error;
  fs::current_path(previous_current_, error);
  SetEnvironmentVariableW(L"PATH", had_path_ ? fs::path(previous_path_).c_str() : nullptr);
}

bool MakeFileExclusively(const fs::path& file) {
  // CREATE_NEW tests for the file and makes it in one step, so of two processes racing for a name
  // just one gets true. Other failures, such as a missing folder, also give false.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

bool OnlyTheOwnerMayRead(const fs::path& file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                            &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // A null DACL grants everyone full access, so it gives false. An empty one grants nobody
  // anything and gives true.
  bool only_owner = dacl != nullptr;
  for (DWORD i = 0; only_owner && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) {
      only_owner = false;
    } else if (static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // The SID lies inside the entry, starting at SidStart. The access mask isn't looked at: an
      // entry allowing another account anything at all gives false.
      only_owner = EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), owner) != FALSE;
    }
  }
  // owner and dacl point into the descriptor, so it is freed only after the last comparison.
  LocalFree(descriptor);
  return only_owner;
}

std::string CurrentUserName() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetUserNameW(name, &size) || size < 1) return {};
  // On success size includes the terminator: "anna" gives 5, and 4 characters are converted.
  return Utf8(std::wstring(name, size - 1));
}

std::string CommonDocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  // FALSE means the folder isn't created if it is missing.
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE)) return {};
  return Utf8(path);
}

std::vector<Json::Value> MessageBoxes(const TestMachine&) { StandInOnly("the message-box log"); }

std::vector<PrintedJob> PrintedJobs() { StandInOnly("the record of printed jobs"); }

void EndProcessAtFileChange(int) { StandInOnly("ending a process at a file change"); }

void ImpersonateUser(WStringView) { StandInOnly("a token of any user"); }

}  // namespace faxapi::testing
