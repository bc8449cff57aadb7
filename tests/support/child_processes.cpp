#include "child_processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>

namespace faxapi::testing {

int StartChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    std::_Exit(code);
  }
  return pid;
}

int WaitChild(int pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool IsChildProcess() { return false; }

const int kKilledExitCode = 128 + SIGKILL;

void KillCurrentProcess() {
  std::raise(SIGKILL);
  std::_Exit(kKilledExitCode);
}

std::vector<int> RunInChildren(int count, const std::function<int(int)>& body) {
  std::vector<int> pids;
  for (int i = 0; i < count; ++i) pids.push_back(StartChild([&body, i] { return body(i); }));
  std::vector<int> codes;
  for (int pid : pids) codes.push_back(WaitChild(pid));
  return codes;
}

}  // namespace faxapi::testing
