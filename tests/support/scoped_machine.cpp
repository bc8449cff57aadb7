#include "scoped_machine.h"

#include <json/reader.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "machine.h"

namespace faxapi::testing {

ScopedMachine::ScopedMachine(const Json::Value& settings) {
  std::string pattern = (std::filesystem::temp_directory_path() / "faxapi-machine-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a machine folder");
  folder_ = pattern;
  std::filesystem::create_directories(drive_c());
  if (const char* previous = std::getenv("FAXAPI_MACHINE")) {
    previous_ = previous;
    had_previous_ = true;
  }
  ::setenv("FAXAPI_MACHINE", folder_.c_str(), 1);
  SetSettings(settings);
}

ScopedMachine::~ScopedMachine() {
  if (had_previous_) {
    ::setenv("FAXAPI_MACHINE", previous_.c_str(), 1);
  } else {
    ::unsetenv("FAXAPI_MACHINE");
  }
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

std::filesystem::path ScopedMachine::drive_c() const { return folder_ / "drive_c"; }

void ScopedMachine::SetSettings(const Json::Value& settings) const {
  winapi_internal::WriteJsonFileAtomically(folder_ / "machine.json", settings);
}

ScopedSearchFolders::ScopedSearchFolders(const std::filesystem::path& current,
                                         const std::filesystem::path& on_path)
    : previous_current_(std::filesystem::current_path()) {
  std::filesystem::create_directories(current);
  std::filesystem::create_directories(on_path);
  if (const char* previous = std::getenv("PATH")) {
    previous_path_ = previous;
    had_path_ = true;
  }
  ::setenv("PATH", on_path.c_str(), 1);
  std::filesystem::current_path(current);
}

ScopedSearchFolders::~ScopedSearchFolders() {
  std::error_code error;
  std::filesystem::current_path(previous_current_, error);
  if (had_path_) {
    ::setenv("PATH", previous_path_.c_str(), 1);
  } else {
    ::unsetenv("PATH");
  }
}

std::string DebuggerOutput(const ScopedMachine& machine) {
  std::ifstream file(machine.folder() / "debug_output.log");
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

Json::Value CodePage(unsigned number) {
  Json::Value settings(Json::objectValue);
  settings["code_page"] = number;
  return settings;
}

std::vector<Json::Value> MessageBoxes(const ScopedMachine& machine) {
  return MessageBoxLog(machine.folder());
}

std::vector<Json::Value> MessageBoxLog(const std::filesystem::path& machine_folder) {
  std::ifstream file(machine_folder / "message_boxes.log");
  std::vector<Json::Value> boxes;
  for (std::string line; std::getline(file, line);) {
    Json::Value box;
    std::istringstream(line) >> box;
    boxes.push_back(box);
  }
  return boxes;
}

}  // namespace faxapi::testing
