// The exports that preset the settings of the next job.
#include <faxapi.h>

#include "api/export_frame.h"

namespace {
using faxapi::ApiNumber;
using faxapi::FaxAPI;
using faxapi::RunSessionExport;

// The setters reach the session once text arguments can be converted; until then each answers
// as for an operation that failed unexpectedly.
std::int32_t Unavailable(FaxAPI&) { throw faxapi::FaxAPIError(faxapi::FaxAPIError::kUnknown); }

}  // namespace

extern "C" {

int32_t IfxCoverPage(IFXHANDLE handle, int32_t, int32_t) {
  return RunSessionExport(handle, ApiNumber::kCoverPage, 1, Unavailable);
}

int32_t IfxCoverPageFrom(IFXHANDLE handle, const IfxCoverPageFromRecord*) {
  return RunSessionExport(handle, ApiNumber::kCoverPageFrom, 1, Unavailable);
}

int32_t IfxCoverPageMessage(IFXHANDLE handle, const char*) {
  return RunSessionExport(handle, ApiNumber::kCoverPageMessage, 1, Unavailable);
}

int32_t IfxCoverPageTo(IFXHANDLE handle, const IfxCoverPageToRecord*) {
  return RunSessionExport(handle, ApiNumber::kCoverPageTo, 1, Unavailable);
}

int32_t IfxSpecifyCoverPage(IFXHANDLE handle, const char*) {
  return RunSessionExport(handle, ApiNumber::kSpecifyCoverPage, -1, Unavailable);
}

int32_t IfxDocumentBox(IFXHANDLE handle, const IfxDocumentBoxRecord*) {
  return RunSessionExport(handle, ApiNumber::kDocumentBox, 1, Unavailable);
}

int32_t IfxDuplicate(IFXHANDLE handle, int32_t) {
  return RunSessionExport(handle, ApiNumber::kDuplicate, 1, Unavailable);
}

int32_t IfxSaveAsFile(IFXHANDLE handle, int16_t, const char*, int16_t) {
  return RunSessionExport(handle, ApiNumber::kSaveAsFile, -1, Unavailable);
}

int32_t IfxMailNotification(IFXHANDLE handle, uint32_t, const char*) {
  return RunSessionExport(handle, ApiNumber::kMailNotification, -1, Unavailable);
}

int32_t IfxLineType(IFXHANDLE handle, uint32_t) {
  return RunSessionExport(handle, ApiNumber::kLineType, 2, Unavailable);
}

int32_t IfxSender(IFXHANDLE handle, uint32_t, const char*) {
  return RunSessionExport(handle, ApiNumber::kSender, 1, Unavailable);
}

int32_t IfxSenderIndiv(IFXHANDLE handle, const IfxDestinationRecord*,
                       const IfxDestinationNameRecord*) {
  return RunSessionExport(handle, ApiNumber::kSenderIndiv, 2, Unavailable);
}

int32_t IfxSetSenderInfo(IFXHANDLE handle, const char*, const char*) {
  return RunSessionExport(handle, ApiNumber::kSetSenderInfo, 1, Unavailable);
}

int32_t IfxStartTime(IFXHANDLE handle, int32_t, uint32_t) {
  return RunSessionExport(handle, ApiNumber::kStartTime, 1, Unavailable);
}

int32_t IfxTTI(IFXHANDLE handle, int32_t) {
  return RunSessionExport(handle, ApiNumber::kTTI, 1, Unavailable);
}

int32_t IfxUserCode(IFXHANDLE handle, const char*) {
  return RunSessionExport(handle, ApiNumber::kUserCode, 1, Unavailable);
}

int32_t IfxUserID(IFXHANDLE handle, const char*) {
  return RunSessionExport(handle, ApiNumber::kUserID, 1, Unavailable);
}

}  // extern "C"
