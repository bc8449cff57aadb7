#pragma once

#include <string_view>

namespace faxapi {

// The number by which an export names itself to the return-code table.
enum class ApiNumber {
  kDuplicate, kLineType, kSender, kStartTime, kTTI, kLock, kUnlock, kClose, kShowFAXUI,
  kForcedUnlock, kStartMultiJob, kEndMultiJob, kCoverPage, kCoverPageFrom, kCoverPageMessage,
  kCoverPageTo, kDocumentBox, kSenderIndiv, kUserCode, kUserID, kSaveAsFile, kSpecifyCoverPage,
  kGetTrackID, kGetPrinterAddress, kGetLineType, kMailNotification = 26, kSetSenderInfo,
};

// What an export returns for the FaxAPIError of that name.
int ToReturnCode(std::string_view error_name, ApiNumber api) noexcept;

}  // namespace faxapi
