/*
 * Translates the name of a FaxAPIError into the integer that an export returns, with the export's
 * number choosing the set of codes. Names are compared as whole text. A name that its branch does
 * not list ends at the last fallback of that branch, and a number without a case gives -1.
 */
#include "api/return_codes.h"

namespace faxapi {

int ToReturnCode(std::string_view error_name, ApiNumber api) noexcept {
  const auto is = [error_name](auto... names) { return ((error_name == names) || ...); };
  const auto session_code = [&](int rest) { return is("Handle_E") ? 1 : rest; };
  const auto setter_code = [&](int rest) { return is("Set_E", "Parameter_E") ? 2 : session_code(rest); };

  using enum ApiNumber;
  switch (api) {
    case kDuplicate: case kLineType: case kStartTime: case kTTI: case kGetTrackID:
    case kGetPrinterAddress: case kMailNotification: case kSetSenderInfo:
      return setter_code(-1);
    case kSender: case kSenderIndiv:
      // "DestinationNum_E" gives 3 for kSender but 2 for kSenderIndiv, while the next test gives 2
      // for both.
      if (is("DestinationList_E", "DestinationNum_E")) return api == kSender ? 3 : 2;
      if (is("OverMaxDestinationNum_E")) return 2;
      return is("Lock_E") ? 10 : setter_code(-2);
    case kLock:
      return is("Lock_E") ? 10 : session_code(12);
    case kUnlock:
      if (is("Lock_E")) return 1;
      return is("UnLock_E") ? 11 : session_code(12);
    case kClose: case kStartMultiJob:
      return session_code(10);
    case kShowFAXUI:
      return is("Cancel_E") ? 20 : session_code(-1);
    case kForcedUnlock:
      return session_code(-1);
    case kEndMultiJob:
      return is("UnLock_E") ? 11 : session_code(-1);
    case kCoverPage: case kCoverPageFrom: case kCoverPageMessage: case kCoverPageTo:
    case kDocumentBox: case kUserCode: case kUserID:
      return setter_code(-2);
    case kSaveAsFile: case kSpecifyCoverPage:
      return is("BadAlloc_E") ? -2 : setter_code(-1);
    // This case bypasses session_code, so "Handle_E" gives -1 here and not 1.
    case kGetLineType:
      return is("Set_E", "Parameter_E") ? 2 : -1;
  }
  return -1;
}

}  // namespace faxapi
