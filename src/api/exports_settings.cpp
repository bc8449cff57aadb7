// The exports that preset the settings of the next job.
#include <faxapi.h>

#include <cstring>
#include <string>
#include <string_view>

#include "api/export_frame.h"
#include "api/line_types.h"
#include "core/wide_text.h"

namespace {
using faxapi::AnsiToWide;
using faxapi::ApiNumber;
using faxapi::FaxAPI;
using faxapi::kBadArgument;
using faxapi::ResultCode;
using faxapi::RunSessionExport;

constexpr std::size_t kMaxPathLength = 259;

// A record field: its text ends at its terminator, or at the end of its slot.
template <std::size_t N>
faxapi::WString Field(const char (&slot)[N]) {
  const void* end = std::memchr(slot, '\0', N);
  return AnsiToWide(std::string_view(slot, end ? static_cast<const char*>(end) - slot : N));
}

// Whether the field's text ends within its slot, so it is at most N - 1 bytes.
template <std::size_t N>
bool Fits(const char (&slot)[N]) {
  return std::memchr(slot, '\0', N) != nullptr;
}

bool PathFits(const char* path) { return std::strlen(path) <= kMaxPathLength; }

faxapi::WString Decimal(std::uint32_t value) {
  const std::string digits = std::to_string(value);
  return faxapi::WString(digits.begin(), digits.end());
}

}  // namespace

extern "C" {

int32_t IfxCoverPage(IFXHANDLE handle, int32_t type, int32_t date) {
  return RunSessionExport(handle, ApiNumber::kCoverPage, 1, [=](FaxAPI& session) {
    static constexpr const WCHAR* kRecipients[] = {WT("addressbook"), WT("all"), WT("edit"),
                                                   WT("none")};
    if (type < 0 || type > 3) return kBadArgument;
    return ResultCode(session.CoverPage(kRecipients[type], date != 0), 0, 1);
  });
}

int32_t IfxCoverPageFrom(IFXHANDLE handle, const IfxCoverPageFromRecord* from) {
  return RunSessionExport(handle, ApiNumber::kCoverPageFrom, 1, [=](FaxAPI& session) {
    if (!from || !Fits(from->company) || !Fits(from->department) || !Fits(from->contact) ||
        !Fits(from->telephone_number) || !Fits(from->fax_number)) {
      return kBadArgument;
    }
    return ResultCode(
        session.CoverPageFrom(Field(from->company), Field(from->department), Field(from->contact),
                              Field(from->telephone_number), Field(from->fax_number)),
        0, 2);
  });
}

int32_t IfxCoverPageMessage(IFXHANDLE handle, const char* message) {
  return RunSessionExport(handle, ApiNumber::kCoverPageMessage, 1, [=](FaxAPI& session) {
    if (!message) return kBadArgument;
    return ResultCode(session.CoverPageMessage(AnsiToWide(message)), 0, 1);
  });
}

int32_t IfxCoverPageTo(IFXHANDLE handle, const IfxCoverPageToRecord* to) {
  return RunSessionExport(handle, ApiNumber::kCoverPageTo, 1, [=](FaxAPI& session) {
    if (!to || !Fits(to->company) || !Fits(to->department) || !Fits(to->contact) ||
        !Fits(to->honorific)) {
      return kBadArgument;
    }
    return ResultCode(session.CoverPageTo(Field(to->company), Field(to->department),
                                          Field(to->contact), Field(to->honorific)),
                      0, 2);
  });
}

int32_t IfxSpecifyCoverPage(IFXHANDLE handle, const char* path) {
  return RunSessionExport(handle, ApiNumber::kSpecifyCoverPage, -1, [=](FaxAPI& session) {
    if (!path || !PathFits(path)) return kBadArgument;
    return ResultCode(session.SpecifyCoverPage(AnsiToWide(path)), 0, -1);
  });
}

int32_t IfxDocumentBox(IFXHANDLE handle, const IfxDocumentBoxRecord* box) {
  return RunSessionExport(handle, ApiNumber::kDocumentBox, 1, [=](FaxAPI& session) {
    if (!box || !Fits(box->user_name) || !Fits(box->file_name) || !Fits(box->password)) {
      return kBadArgument;
    }
    return ResultCode(
        session.DocumentBox(Field(box->user_name), Field(box->file_name), Field(box->password)), 0,
        2);
  });
}

int32_t IfxDuplicate(IFXHANDLE handle, int32_t mode) {
  return RunSessionExport(handle, ApiNumber::kDuplicate, 1, [=](FaxAPI& session) {
    if (mode != 1 && mode != 2) return kBadArgument;
    return ResultCode(session.Duplicate(mode == 2), 0, -1);
  });
}

int32_t IfxSaveAsFile(IFXHANDLE handle, int16_t type, const char* path, int16_t flag) {
  return RunSessionExport(handle, ApiNumber::kSaveAsFile, -1, [=](FaxAPI& session) {
    if (!path || (type != 1 && type != 2) || flag != 1 || !PathFits(path)) return kBadArgument;
    return ResultCode(session.SaveAsFile(AnsiToWide(path), type == 1), 0, 2);
  });
}

int32_t IfxMailNotification(IFXHANDLE handle, uint32_t flags, const char* address) {
  return RunSessionExport(handle, ApiNumber::kMailNotification, -1, [=](FaxAPI& session) {
    if (!address) return kBadArgument;
    return ResultCode(
        session.MailNotification((flags & 1u) != 0, (flags & 2u) != 0, AnsiToWide(address)), 0, 2);
  });
}

int32_t IfxLineType(IFXHANDLE handle, uint32_t line_type) {
  return RunSessionExport(handle, ApiNumber::kLineType, 2, [=](FaxAPI& session) {
    faxapi::WString name;
    if (!faxapi::LineTypeName(static_cast<std::int32_t>(line_type), name)) return kBadArgument;
    return ResultCode(session.LineType(name), 0, 2);
  });
}

int32_t IfxSender(IFXHANDLE handle, uint32_t count, const char* addresses) {
  return RunSessionExport(handle, ApiNumber::kSender, 1, [=](FaxAPI& session) {
    if (!addresses) return 3;
    faxapi::SenderRecord record;
    record.address = AnsiToWide(addresses);
    return ResultCode(session.Sender(count, record, false), 0, 2);
  });
}

int32_t IfxSenderIndiv(IFXHANDLE handle, const IfxDestinationRecord* destination,
                       const IfxDestinationNameRecord* names) {
  return RunSessionExport(handle, ApiNumber::kSenderIndiv, 2, [=](FaxAPI& session) {
    if (!destination || !names) return kBadArgument;
    // Read by bytes: a client may pass the record at any alignment.
    const auto* bytes = reinterpret_cast<const char*>(destination);
    std::int32_t code;
    std::memcpy(&code, bytes + offsetof(IfxDestinationRecord, line_type), sizeof code);
    faxapi::SenderRecord record;
    if (!faxapi::LineTypeName(code, record.line_type)) return kBadArgument;
    record.address = AnsiToWide(bytes + offsetof(IfxDestinationRecord, address));
    record.company = Field(names->company);
    record.department = Field(names->department);
    record.contact = Field(names->contact);
    record.honorific = Field(names->honorific);
    return ResultCode(session.Sender(1, record, true), 0, 2);
  });
}

int32_t IfxSetSenderInfo(IFXHANDLE handle, const char* sender_number, const char* protection_code) {
  return RunSessionExport(handle, ApiNumber::kSetSenderInfo, 1, [=](FaxAPI& session) {
    if (!sender_number || !protection_code) return kBadArgument;
    return ResultCode(session.SetSenderInfo(AnsiToWide(sender_number), AnsiToWide(protection_code)),
                      0, -1);
  });
}

int32_t IfxStartTime(IFXHANDLE handle, int32_t enable, uint32_t time) {
  return RunSessionExport(handle, ApiNumber::kStartTime, 1, [=](FaxAPI& session) {
    // Hours times 100 plus minutes; minutes above 59 are the session's to refuse.
    if (time > 2359) return kBadArgument;
    return ResultCode(session.StartTime(enable != 0, Decimal(time / 100), Decimal(time % 100)), 0,
                      2);
  });
}

int32_t IfxTTI(IFXHANDLE handle, int32_t mode) {
  return RunSessionExport(handle, ApiNumber::kTTI, 1, [=](FaxAPI& session) {
    if (mode != 1 && mode != 2) return kBadArgument;
    return ResultCode(session.TTI(mode == 2), 0, 2);
  });
}

int32_t IfxUserCode(IFXHANDLE handle, const char* user_code) {
  return RunSessionExport(handle, ApiNumber::kUserCode, 1, [=](FaxAPI& session) {
    if (!user_code) return kBadArgument;
    return ResultCode(session.UserCode(AnsiToWide(user_code)), 0, 2);
  });
}

int32_t IfxUserID(IFXHANDLE handle, const char* user_id) {
  return RunSessionExport(handle, ApiNumber::kUserID, 1, [=](FaxAPI& session) {
    if (!user_id) return kBadArgument;
    return ResultCode(session.UserID(AnsiToWide(user_id)), 0, 2);
  });
}

}  // extern "C"
