// The file-access interface through which the system reads files without knowing where they
// lie (an archive, a folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/locked_file.h"
#include "core/platform.h"

namespace faxapi {

class StorageAccessIF {
 public:
  virtual ~StorageAccessIF() = default;
  virtual std::vector<WString> ListFiles(const WString& folder) = 0;
  virtual bool ReadFile(const WString& name, std::vector<std::uint8_t>& bytes) = 0;
  virtual bool WriteFile(const WString& name, const std::vector<std::uint8_t>& bytes) = 0;
  virtual DateTimeStamp GetFileTime(const WString& name) = 0;
};

}  // namespace faxapi
