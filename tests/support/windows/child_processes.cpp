// Children on Windows: the test's own executable, run again on the one test with the child's
// number in its environment. The test runs in the child up to its RunInChildren or StartChild,
// which there runs the body and ends the process with the body's result.
#include "support/child_processes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace faxapi::testing {
namespace {

// "<child number>:<parent's process id>" in a child.
constexpr wchar_t kChildVariable[] = L"FAXAPI_TEST_CHILD";
constexpr DWORD kStartTimeout = 120000;

struct ChildOf {
  int number = -1;  // -1 in a process that no test started
  DWORD parent = 0;
};

ChildOf ThisChild() {
  wchar_t value[32] = {};
  const DWORD length = GetEnvironmentVariableW(kChildVariable, value, 32);
  ChildOf child;
  if (length == 0 || length >= 32) return child;
  wchar_t* rest = nullptr;
  child.number = static_cast<int>(wcstol(value, &rest, 10));
  if (*rest == L':') child.parent = wcstoul(rest + 1, nullptr, 10);
  return child;
}

// The parent's objects that its children of RunInChildren meet at: each releases the semaphore
// once it reached its body, then waits for the event, so that the bodies start together although
// each Windows process takes long to start.
std::wstring ReadyName(DWORD parent) { return L"faxapi-test-ready-" + std::to_wstring(parent); }
std::wstring StartName(DWORD parent) { return L"faxapi-test-start-" + std::to_wstring(parent); }

[[noreturn]] void RunAsChild(const std::function<int()>& body) {
  int code = 99;
  try {
    code = body();
  } catch (...) {
    code = 98;
  }
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

std::wstring Widened(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // test names are ASCII
}

// The started children by the id StartChild answered.
std::map<int, HANDLE>& Children() {
  static std::map<int, HANDLE> children;
  return children;
}

// Starts the test's executable on the current test as child number; answers the child's id.
int StartChildProcess(int number) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return -1;
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\" \"--gtest_filter=" +
                         Widened(test->test_suite_name()) + L"." + Widened(test->name()) +
                         L"\" --gtest_brief=1";
  const std::wstring child =
      std::to_wstring(number) + L":" + std::to_wstring(GetCurrentProcessId());
  SetEnvironmentVariableW(kChildVariable, child.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(kChildVariable, nullptr);
  if (!started) return -1;
  CloseHandle(process.hThread);
  Children()[static_cast<int>(process.dwProcessId)] = process.hProcess;
  return static_cast<int>(process.dwProcessId);
}

}  // namespace

bool IsChildProcess() { return ThisChild().number >= 0; }

const int kKilledExitCode = 128 + 9;

void KillCurrentProcess() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(kKilledExitCode));
  ExitProcess(static_cast<UINT>(kKilledExitCode));
}

int StartChild(const std::function<int()>& body) {
  if (IsChildProcess()) RunAsChild(body);
  return StartChildProcess(0);
}

int WaitChild(int pid) {
  const auto child = Children().find(pid);
  if (child == Children().end()) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(child->second, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child->second, &code)) {
    code = static_cast<DWORD>(-1);
  }
  CloseHandle(child->second);
  Children().erase(child);
  return static_cast<int>(code);
}

std::vector<int> RunInChildren(int count, const std::function<int(int)>& body) {
  if (const ChildOf child = ThisChild(); child.number >= 0) {
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, ReadyName(child.parent).c_str());
    HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, StartName(child.parent).c_str());
    if (ready) ReleaseSemaphore(ready, 1, nullptr);
    if (start) WaitForSingleObject(start, kStartTimeout);
    RunAsChild([&body, child] { return body(child.number); });
  }
  const DWORD parent = GetCurrentProcessId();
  HANDLE ready = CreateSemaphoreW(nullptr, 0, count, ReadyName(parent).c_str());
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, StartName(parent).c_str());
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(StartChildProcess(i));
  // One release per child, unless it ended before its body: then it never will.
  std::vector<HANDLE> running;
  for (int id : ids) {
    if (id != -1) running.push_back(Children()[id]);
  }
  for (std::size_t left = running.size(); left > 0; --left) {
    std::vector<HANDLE> objects{ready};
    objects.insert(objects.end(), running.begin(), running.end());
    const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(objects.size()), objects.data(),
                                               FALSE, kStartTimeout);
    if (woken == WAIT_OBJECT_0) continue;
    if (woken <= WAIT_OBJECT_0 || woken >= WAIT_OBJECT_0 + objects.size()) break;  // timed out
    running.erase(running.begin() + (woken - WAIT_OBJECT_0 - 1));
  }
  SetEvent(start);
  std::vector<int> codes;
  for (int id : ids) codes.push_back(WaitChild(id));
  CloseHandle(ready);
  CloseHandle(start);
  return codes;
}

}  // namespace faxapi::testing
