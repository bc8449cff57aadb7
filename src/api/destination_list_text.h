// The text of the settings item "destination_list".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "addressbook/destination.h"
#include "core/platform.h"

namespace faxapi {

// A text that a derived class may compute on demand.
class SettingsText {
 public:
  virtual ~SettingsText() = default;
  virtual WString GetText();

 protected:
  WString text_;
};

// For each destination 18 parts: its 16 name fields in field-code order, its kind in decimal and
// its normalised address; all parts of all destinations joined with U+0007. No destination gives
// the empty text. Never raises.
class DestinationListText : public SettingsText {
 public:
  // Empty on any failure.
  static std::shared_ptr<DestinationListText> Create(
      std::vector<std::shared_ptr<addressbook::DestinationInfo>> destinations);

  explicit DestinationListText(
      std::vector<std::shared_ptr<addressbook::DestinationInfo>> destinations);

  // False for an empty destination.
  bool Add(std::shared_ptr<addressbook::DestinationInfo> destination);
  // Rebuilds the text after a change; a failed rebuild leaves the old text.
  WString GetText() override;

 private:
  void Rebuild();

  std::vector<addressbook::FieldId> field_codes_;
  std::vector<WString> parts_;
  std::vector<std::shared_ptr<addressbook::DestinationInfo>> destinations_;
  bool rebuild_ = true;
};

}  // namespace faxapi
