// Message boxes: a log in the machine folder that tests can read.
#include <fcntl.h>
#include <json/writer.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "machine.h"

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  try {
    Json::Value record(Json::objectValue);
    record["owner"] = static_cast<Json::UInt64>(reinterpret_cast<std::uintptr_t>(owner));
    record["text"] = text ? winapi_internal::ToUtf8(text) : std::string();
    // Windows writes "Error" for a null caption.
    record["caption"] = caption ? winapi_internal::ToUtf8(caption) : std::string("Error");
    record["type"] = type;
    // A box waits for the user: what the caller holds meanwhile, every other waiter waits for.
    record["mutexes_owned"] = static_cast<Json::UInt64>(winapi_internal::OwnedNamedMutexCount());
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string line = Json::writeString(builder, record) + "\n";
    const std::string file = (winapi_internal::MachineFolder() / "message_boxes.log").string();
    // One write in append mode, so that lines of concurrent writers do not mix; never waits.
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
      ::close(fd);
    }
  } catch (...) {
  }
  return IDOK;
}
