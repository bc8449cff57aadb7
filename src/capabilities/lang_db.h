// The wording store of one printer model in one display language. Only its lookups are declared
// so far; the store's other operations follow them in this slot order when it is built.
#pragma once

#include <windows.h>

namespace faxapi {

class LangDBIF {
 public:
  virtual ~LangDBIF() = default;
  // "" for a null or unknown key; null only when the lookup failed.
  virtual const WCHAR* GetWording(const WCHAR* key, INT flags) = 0;
  // The key prefix "_" key, falling back to the key alone; "" when either is null or nothing is
  // found, null when the lookup failed.
  virtual const WCHAR* GetWordingWithPrefix(const WCHAR* prefix, const WCHAR* key, INT flags) = 0;
};

class LangDB : public LangDBIF {};

}  // namespace faxapi
