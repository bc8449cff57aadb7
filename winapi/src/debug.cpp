// Debugger output: a log in the machine folder that tests can read.
#include <fcntl.h>
#include <unistd.h>
#include <windows.h>

#include <string>

#include "machine.h"

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  const std::string line = winapi_internal::ToUtf8(text) + "\n";
  const std::string file = (winapi_internal::MachineFolder() / "debug_output.log").string();
  // One write in append mode, so that lines of concurrent writers do not mix; never waits.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}
