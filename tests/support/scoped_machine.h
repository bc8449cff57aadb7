// A fresh stand-in machine for one test: a new machine folder named by FAXAPI_MACHINE.
#pragma once

#include <json/value.h>

#include <filesystem>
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
  std::filesystem::path drive_c() const { return folder_ / "drive_c"; }
  // Rewrites machine.json.
  void SetSettings(const Json::Value& settings) const;

 private:
  std::filesystem::path folder_;
  std::string previous_;
  bool had_previous_ = false;
};

// Machine settings that name only the code page.
Json::Value CodePage(unsigned number);

// The message boxes shown on the machine, oldest first, each as the platform logs it (text,
// caption, type, owner).
std::vector<Json::Value> MessageBoxes(const ScopedMachine& machine);

}  // namespace faxapi::testing
