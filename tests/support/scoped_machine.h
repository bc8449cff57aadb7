// A fresh stand-in machine for one test: a new machine folder named by FAXAPI_MACHINE. Built for
// Windows, the same class gives the test a fresh scratch folder under the temporary folder, takes
// back what the test added to drive C: and the registry, and says which machine settings the
// platform cannot take (FAXAPI_SKIP_UNLESS_SET_UP).
#pragma once

#include <json/value.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/test_machine.h"

namespace faxapi::testing {

class ScopedMachine {
 public:
  // settings: the content of machine.json (code_page, decimal_separator, ui_language, user_name).
  explicit ScopedMachine(const Json::Value& settings = Json::Value(Json::objectValue));
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // The host path of drive C:.
  std::filesystem::path drive_c() const;
  // Rewrites machine.json; on Windows, sets what the platform lets a test set.
  void SetSettings(const Json::Value& settings) const;
  // Empty when every setting given so far is in effect; else why one is not (Windows only).
  const std::string& unsupported() const { return unsupported_; }

 private:
  std::filesystem::path folder_;
  std::string previous_;
  bool had_previous_ = false;
  mutable std::string unsupported_;
#ifdef _WIN32
  // What was there before the test: the entries of the folders that tests write into, the
  // subkeys of the registry keys, and the user's decimal separator.
  std::map<std::filesystem::path, std::set<std::filesystem::path>> entries_;
  std::map<std::pair<HKEY, std::wstring>, std::set<std::wstring>> subkeys_;
  mutable std::wstring decimal_separator_;
  // Listens for the debugger output of the process (OutputDebugStringW without a debugger).
  struct DebuggerListener;
  std::unique_ptr<DebuggerListener> debugger_;
  friend std::string DebuggerOutput(const ScopedMachine& machine);
#endif
};

// Skips the test where the machine could not take the settings that the test asked for.
#define FAXAPI_SKIP_UNLESS_SET_UP(machine)                               \
  if (const std::string& faxapi_unsupported = (machine).unsupported(); \
      !faxapi_unsupported.empty())                                       \
  GTEST_SKIP() << faxapi_unsupported

// What the process wrote to the debugger output since the machine was made.
std::string DebuggerOutput(const ScopedMachine& machine);

// Machine settings that name only the code page.
Json::Value CodePage(unsigned number);

// The message boxes shown on the machine, oldest first, each as the platform logs it (text,
// caption, type, owner). Stand-in only: Windows shows them.
std::vector<Json::Value> MessageBoxes(const ScopedMachine& machine);
// The same, from the log in a machine folder.
std::vector<Json::Value> MessageBoxLog(const std::filesystem::path& machine_folder);

}  // namespace faxapi::testing
