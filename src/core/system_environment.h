// What the system needs to know about the user and the machine. Stateless; every operation
// answers an empty text on failure and throws nothing.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

class SystemEnvironment {
 public:
  virtual ~SystemEnvironment() = default;

  // plain: the name the thread's token gives. Otherwise the name of the user the thread
  // runs as, taken while it impersonates its own token when it has one.
  WString GetUserName(bool plain) const;
  // The user-interface language as "0x" and four lower-case hexadecimal digits ("0x0409").
  WString GetUILanguageId() const;
  // The special folders, made when missing, without a trailing separator.
  WString GetDocumentsFolder() const;
  WString GetCommonDocumentsFolder() const;
  WString GetCommonAppDataFolder() const;
};

}  // namespace faxapi
