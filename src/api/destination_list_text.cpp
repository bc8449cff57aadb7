#include "api/destination_list_text.h"

#include <string>

namespace faxapi {
namespace {
constexpr WCHAR kPartSeparator = WT('\u0007');
constexpr addressbook::FieldId kFieldCodes[] = {0,   1,   2,   3,   4,   5,   100,  101,
                                                200, 201, 300, 301, 400, 401, 1000, 1001};
}  // namespace

WString SettingsText::GetText() { return text_; }

std::shared_ptr<DestinationListText> DestinationListText::Create(
    std::vector<std::shared_ptr<addressbook::DestinationInfo>> destinations) {
  try {
    return std::make_shared<DestinationListText>(std::move(destinations));
  } catch (...) {
    return nullptr;
  }
}

DestinationListText::DestinationListText(
    std::vector<std::shared_ptr<addressbook::DestinationInfo>> destinations)
    : field_codes_(std::begin(kFieldCodes), std::end(kFieldCodes)),
      destinations_(std::move(destinations)) {}

bool DestinationListText::Add(std::shared_ptr<addressbook::DestinationInfo> destination) {
  if (!destination) return false;
  try {
    destinations_.push_back(std::move(destination));
  } catch (...) {
    return false;
  }
  rebuild_ = true;
  return true;
}

void DestinationListText::Rebuild() {
  parts_.clear();
  for (const auto& destination : destinations_) {
    if (!destination) continue;
    for (const addressbook::FieldId code : field_codes_) parts_.push_back(destination->Field(code));
    const std::string type = std::to_string(destination->GetType());
    parts_.emplace_back(type.begin(), type.end());
    parts_.push_back(destination->Address());
  }
  WString text;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (i > 0) text += kPartSeparator;
    text += parts_[i];
  }
  text_ = std::move(text);
}

WString DestinationListText::GetText() {
  try {
    if (rebuild_ && !field_codes_.empty()) {
      Rebuild();
      rebuild_ = false;
    }
    return text_;
  } catch (...) {
    try {
      return text_;
    } catch (...) {
      return {};
    }
  }
}

}  // namespace faxapi
