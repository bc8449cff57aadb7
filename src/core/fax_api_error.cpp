#include "core/fax_api_error.h"

#include <iterator>

namespace faxapi {

const char* FaxAPIError::what() const noexcept {
  static constexpr const char* kNames[] = {
      "Set_E", "Get_E", "Handle_E", "Parameter_E", "DestinationList_E", "DestinationNum_E",
      "OverMaxDestinationNum_E", "Lock_E", "UnLock_E", "IniAccess_E", "Cancel_E", "BadAlloc_E",
      "Initialization_E", "GetStorage_E", "SetStorage_E", "RemoveStorage_E", "ZPKCompress_E",
      "CallFaxUI_E", "GetFaxUIItem_E"};
  static_assert(std::size(kNames) == kUnknown);
  return code_ >= 0 && code_ < kUnknown ? kNames[code_] : "UnknownError_E";
}

}  // namespace faxapi
