// The file-access interface through which the system reads files without knowing where they
// lie (an archive, a folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/locked_file.h"

namespace faxapi {

class StorageAccessIF {
 public:
  virtual ~StorageAccessIF() = default;
  virtual std::vector<std::u16string> ListFiles(const std::u16string& folder) = 0;
  virtual bool ReadFile(const std::u16string& name, std::vector<std::uint8_t>& bytes) = 0;
  virtual bool WriteFile(const std::u16string& name, const std::vector<std::uint8_t>& bytes) = 0;
  virtual DateTimeStamp GetFileTime(const std::u16string& name) = 0;
};

}  // namespace faxapi
