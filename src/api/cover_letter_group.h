// The cover letter: the values of the cover-page setters, written when the lock applies them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/platform.h"

namespace faxapi {

class DriverSettings;

// A map of settings items with four switches that decide what is written besides the map. A
// FaxAPIError passes; any other exception becomes FaxAPIError 19.
class CoverLetterGroup {
 public:
  // Who receives the cover letter, after the word of IfxCoverPage.
  enum RecipientKind : std::int32_t { kAddressBook = 0, kAll = 1, kEdit = 2, kOther = 3 };

  // Null for empty settings; FaxAPIError 11 when memory is short.
  static CoverLetterGroup* Create(std::shared_ptr<DriverSettings> settings);

  virtual ~CoverLetterGroup();
  CoverLetterGroup(const CoverLetterGroup&) = delete;
  CoverLetterGroup& operator=(const CoverLetterGroup&) = delete;

  // Puts the pair into the map, replacing an old value; FaxAPIError 0 for an empty key.
  virtual bool Set(const WString& key, const WString& value);
  // Writes "coverletterprint" and what the switches call for, then the map in key order.
  // FaxAPIError 0 without EnablePrint or when a write is refused; items written before a
  // failure stay written.
  virtual bool Apply();
  virtual bool EnablePrint();
  virtual bool DisablePrint();
  virtual bool SetRecipientKind(std::int32_t kind);
  virtual bool SetMessage();
  virtual bool ClearMessage();
  virtual bool SetPathGiven();
  virtual bool ClearPathGiven();

 private:
  explicit CoverLetterGroup(std::shared_ptr<DriverSettings> settings);

  // SetValue, FaxAPIError 0 when refused.
  void Write(const WString& key, const WString& value, int source);

  std::shared_ptr<DriverSettings> settings_;
  std::map<WString, WString> values_;
  bool print_ = false;
  std::int32_t recipient_kind_ = kAddressBook;
  bool message_ = false;
  bool path_given_ = false;
};

}  // namespace faxapi
