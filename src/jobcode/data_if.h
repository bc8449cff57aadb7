// The data providers of the value-source chain.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

// Handed out as shared pointers, which delete through the implementation's own destructor; the
// interface declares none, so that the three operations keep the first slots.
class DataIF {
 public:
  // Every key the provider answers for, as one flat JSON object text; empty when anything fails.
  virtual WString Export() = 0;
  // Stores the current values; true when they were stored.
  virtual bool SaveCurrent() = 0;
  // True, with the value, when the provider knows the key.
  virtual bool Get(const WString& key, WString& value) = 0;

 protected:
  ~DataIF() = default;
};

}  // namespace faxapi
