// What the system needs to know about the user and the machine. Stateless; every operation
// answers an empty text on failure and throws nothing.
#pragma once

#include <string>

namespace faxapi {

class SystemEnvironment {
 public:
  virtual ~SystemEnvironment() = default;

  // plain: the name the thread's token gives. Otherwise the name of the user the thread
  // runs as, taken while it impersonates its own token when it has one.
  std::u16string GetUserName(bool plain) const;
  // The user-interface language as "0x" and four lower-case hexadecimal digits ("0x0409").
  std::u16string GetUILanguageId() const;
  // The special folders, made when missing, without a trailing separator.
  std::u16string GetDocumentsFolder() const;
  std::u16string GetCommonDocumentsFolder() const;
  std::u16string GetCommonAppDataFolder() const;
};

}  // namespace faxapi
