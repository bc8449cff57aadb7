// Runs work in several child processes at once, for tests of what crosses processes.
#pragma once

#include <functional>
#include <vector>

namespace faxapi::testing {

// Forks count children; child i runs body(i) and exits with its result (0 for success). Answers
// the exit codes in child order; a child killed by a signal answers 128 + the signal number.
std::vector<int> RunInChildren(int count, const std::function<int(int)>& body);

// Forks one child that runs body; answers its process id without waiting.
int StartChild(const std::function<int()>& body);
// Waits for a child started by StartChild; answers its exit code as RunInChildren does.
int WaitChild(int pid);

// Whether this process is a child that a test of its parent started. Over the stand-in children
// are forks that run the body alone; built for Windows a child runs the same test again up to the
// start of its body, so the steps before it leave the parent's machine as it is.
bool IsChildProcess();

// Ends the calling process at once, as a kill from outside would; its exit code is then
// kKilledExitCode.
[[noreturn]] void KillCurrentProcess();
extern const int kKilledExitCode;

}  // namespace faxapi::testing
