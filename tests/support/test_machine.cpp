#include "support/test_machine.h"

#include <fcntl.h>
#include <json/reader.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <stdexcept>

#include "files.h"
#include "gdi.h"
#include "machine.h"
#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi::testing {

bool OnWine() { return false; }

std::filesystem::path HostPath(WStringView windows_path) {
  const auto path = winapi_internal::MapPath(windows_path);
  if (!path) throw std::invalid_argument("not a path of the machine");
  return *path;
}

struct TestMachine::State {
  explicit State(const Json::Value& settings) : machine(settings) {}
  ScopedMachine machine;
};

TestMachine::TestMachine(const Json::Value& settings) : state_(std::make_unique<State>(settings)) {}

TestMachine::~TestMachine() = default;

const std::filesystem::path& TestMachine::scratch() const { return state_->machine.folder(); }

void TestMachine::SetSettings(const Json::Value& settings) const {
  state_->machine.SetSettings(settings);
}

bool MakeFileExclusively(const std::filesystem::path& file) {
  const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

bool OnlyTheOwnerMayRead(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600;
}

std::string CurrentUserName() {
  WCHAR name[256];
  DWORD size = 256;
  if (!GetUserNameW(name, &size)) return {};
  return winapi_internal::ToUtf8(WStringView(name, size - 1));
}

std::string CommonDocumentsFolder() {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_DOCUMENTS, FALSE)) return {};
  return winapi_internal::ToUtf8(path);
}

std::vector<Json::Value> MessageBoxes(const TestMachine& machine) {
  return MessageBoxLog(machine.scratch());
}

std::vector<PrintedJob> PrintedJobs() {
  std::vector<PrintedJob> jobs;
  for (const auto& printed : winapi_internal::PrintedJobs()) {
    PrintedJob job;
    job.printer = winapi_internal::ToUtf8(printed.printer);
    job.document = winapi_internal::ToUtf8(printed.document);
    for (const auto& escape : printed.escapes) job.escapes.push_back({escape.escape, escape.bytes});
    job.state = printed.state;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

std::vector<std::string> PrintedDocuments() {
  std::vector<std::string> documents;
  for (const auto& job : winapi_internal::PrintedJobs()) {
    documents.push_back(winapi_internal::ToUtf8(job.document));
  }
  return documents;
}

void EndProcessAtFileChange(int step) { winapi_internal::EndProcessAtFileChange(step); }

void ImpersonateUser(WStringView user) {
  winapi_internal::ImpersonateUserForTesting(WString(user));
}

}  // namespace faxapi::testing
