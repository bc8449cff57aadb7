#include "api/fax_api.h"

#include <memory>
#include <new>

#include "core/fax_api_error.h"
#include "core/printer_handle.h"

namespace faxapi {

// The operations of the session come with the session's components; until then each one fails
// as an operation does on an unexpected error.
namespace {
[[noreturn]] void NotAvailable() { throw FaxAPIError(FaxAPIError::kUnknown); }
}  // namespace

FaxAPI* FaxAPI::Create(HMODULE library, ModuleLock* module_lock, PrinterHandle* printer,
                       std::int32_t session_id) {
  std::unique_ptr<PrinterHandle> owned(printer);
  if (!library || !module_lock || !printer) return nullptr;
  auto* session = new (std::nothrow) FaxAPI(module_lock, printer, session_id);
  if (!session) throw FaxAPIError(FaxAPIError::kBadAlloc);
  owned.release();
  return session;
}

FaxAPI::FaxAPI(ModuleLock* module_lock, PrinterHandle* printer, std::int32_t session_id)
    : module_lock_(module_lock), printer_(printer), session_id_(session_id) {}

FaxAPI::~FaxAPI() { delete printer_; }

bool FaxAPI::StartMultiJob() { NotAvailable(); }
std::int32_t FaxAPI::EndMultiJob(bool) { NotAvailable(); }
std::int32_t FaxAPI::Lock() { NotAvailable(); }
std::int32_t FaxAPI::Unlock() { NotAvailable(); }
bool FaxAPI::ForcedUnlock() { NotAvailable(); }
// Without a lock-record object the session has not looked at the lock record.
bool FaxAPI::IsLocked() { return false; }
bool FaxAPI::ShowFaxUI(bool&) { NotAvailable(); }
bool FaxAPI::GetPrinterAddress(std::string&) { NotAvailable(); }
bool FaxAPI::GetTrackID(std::string&) { NotAvailable(); }

bool FaxAPI::CoverPage(const std::u16string&, bool) { NotAvailable(); }
bool FaxAPI::CoverPageFrom(const std::u16string&, const std::u16string&, const std::u16string&,
                           const std::u16string&, const std::u16string&) {
  NotAvailable();
}
bool FaxAPI::CoverPageMessage(const std::u16string&) { NotAvailable(); }
bool FaxAPI::CoverPageTo(const std::u16string&, const std::u16string&, const std::u16string&,
                         const std::u16string&) {
  NotAvailable();
}
bool FaxAPI::DocumentBox(const std::u16string&, const std::u16string&, const std::u16string&) {
  NotAvailable();
}
bool FaxAPI::LineType(const std::u16string&) { NotAvailable(); }
bool FaxAPI::MailNotification(bool, bool, const std::u16string&) { NotAvailable(); }
bool FaxAPI::Duplicate(bool) { NotAvailable(); }
bool FaxAPI::SaveAsFile(const std::u16string&, bool) { NotAvailable(); }
bool FaxAPI::Sender(std::uint32_t, const SenderRecord&, bool) { NotAvailable(); }
bool FaxAPI::SetSenderInfo(const std::u16string&, const std::u16string&) { NotAvailable(); }
bool FaxAPI::SpecifyCoverPage(const std::u16string&) { NotAvailable(); }
bool FaxAPI::StartTime(bool, const std::u16string&, const std::u16string&) { NotAvailable(); }
bool FaxAPI::TTI(bool) { NotAvailable(); }
bool FaxAPI::UserCode(const std::u16string&) { NotAvailable(); }
bool FaxAPI::UserID(const std::u16string&) { NotAvailable(); }

}  // namespace faxapi
