// The job type: whether the next job is sent, printed, has its image saved, or a combination.
#pragma once

#include <memory>
#include <string>

#include "core/platform.h"

namespace faxapi {

class DriverSettings;

// Collects the parts of "faxjobtype" that the setters name, and writes the combined value when
// the lock applies it. A FaxAPIError passes; any other exception becomes FaxAPIError 19.
class JobTypeGroup {
 public:
  // Null for empty settings; FaxAPIError 11 when memory is short.
  static JobTypeGroup* Create(std::shared_ptr<DriverSettings> settings);

  virtual ~JobTypeGroup();
  JobTypeGroup(const JobTypeGroup&) = delete;
  JobTypeGroup& operator=(const JobTypeGroup&) = delete;

  // Sets the named flag: "sender" or "on" (send), "saveimage", "pirnt" (print); any other name
  // changes nothing. True.
  virtual bool Set(const WString& flag);
  // Writes "faxjobtype" for the flags and answers the write's result; true when no flag is set
  // (nothing is written).
  virtual bool Apply();
  // Clears the named flag, as Set names it. True.
  virtual bool Reset(const WString& flag);

 private:
  explicit JobTypeGroup(std::shared_ptr<DriverSettings> settings);

  // The flag that the name names; null for any other name.
  bool* FlagNamed(const WString& flag);

  std::shared_ptr<DriverSettings> settings_;
  bool send_ = false;
  bool save_image_ = false;
  bool print_ = false;
};

}  // namespace faxapi
