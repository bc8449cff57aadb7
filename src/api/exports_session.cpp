// The exports that open, close and lock sessions and copy text out of them.
#include <faxapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "api/dll_main.h"
#include "api/export_frame.h"
#include "api/session_id.h"
#include "core/printer_handle.h"
#include "core/wide_text.h"

namespace {
using faxapi::ApiNumber;
using faxapi::FaxAPI;
using faxapi::PrinterHandle;
using faxapi::RunSessionExport;

constexpr std::int32_t kRefused = 10;

// Copies text with its terminator into the client's buffer when it fits: 0, else -1.
std::int32_t CopyOut(bool done, const std::string& text, char* buffer, std::uint32_t size) {
  if (!done || size <= text.size()) return -1;
  std::fill_n(buffer, size, '\0');
  std::memcpy(buffer, text.data(), text.size());
  return 0;
}

}  // namespace

extern "C" {

IFXHANDLE IfxOpenEx(const char* printer_name) {
  try {
    if (!IfxCheckPrinterDriver(printer_name)) return nullptr;  // also for a null name
    const faxapi::WString name = faxapi::AnsiToWide(printer_name);
    PrinterHandle* printer = PrinterHandle::Create(name.c_str());
    if (!printer) return nullptr;
    const auto tick_count = static_cast<std::int32_t>(GetTickCount());
    // Without a claim (no mutex can be made) the tick count serves, though another may hold it.
    auto claim = faxapi::SessionIdClaim::Take(tick_count);
    const std::int32_t session_id = claim ? claim->id() : tick_count;
    std::unique_ptr<FaxAPI> session(
        FaxAPI::Create(faxapi::LibraryModule(), faxapi::LibraryModuleLock(), printer, session_id));
    if (!session) return nullptr;
    session->KeepSessionIdClaim(std::move(claim));
    IFXHANDLE handle = faxapi::MakeHandle(session_id, session.get());
    if (!handle) return nullptr;
    session.release();
    return handle;
  } catch (...) {
    return nullptr;  // nothing made is left behind
  }
}

int32_t IfxClose(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kClose, kRefused, [handle](FaxAPI& session) {
    if (session.IsLocked()) return kRefused;
    faxapi::RetireHandle(handle);
    delete &session;
    return 0;
  });
}

int32_t IfxStartMultiJob(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kStartMultiJob, kRefused, [](FaxAPI& session) {
    return faxapi::ResultCode(session.StartMultiJob(), 0, kRefused);
  });
}

int32_t IfxEndMultiJob(IFXHANDLE handle, int32_t cancel) {
  return RunSessionExport(handle, ApiNumber::kEndMultiJob, -1,
                          [cancel](FaxAPI& session) { return session.EndMultiJob(cancel != 0); });
}

int32_t IfxLock(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kLock, -1,
                          [](FaxAPI& session) { return session.Lock(); });
}

int32_t IfxUnlock(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kUnlock, -1,
                          [](FaxAPI& session) { return session.Unlock(); });
}

int32_t IfxForcedUnlock(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kForcedUnlock, -1, [](FaxAPI& session) {
    return faxapi::ResultCode(session.ForcedUnlock(), 0, -1);
  });
}

int32_t IfxShowFAXUI(IFXHANDLE handle) {
  return RunSessionExport(handle, ApiNumber::kShowFAXUI, 1, [](FaxAPI& session) {
    bool confirmed = false;
    if (!session.ShowFaxUI(confirmed)) return -1;
    return confirmed ? 0 : 20;
  });
}

int32_t IfxGetPrinterAddress(IFXHANDLE handle, char* buffer, uint32_t size) {
  return RunSessionExport(handle, ApiNumber::kGetPrinterAddress, -1, [=](FaxAPI& session) {
    if (!buffer || size == 0) return faxapi::kBadArgument;
    std::string address;
    return CopyOut(session.GetPrinterAddress(address), address, buffer, size);
  });
}

int32_t IfxGetTrackID(IFXHANDLE handle, char* buffer, uint32_t size) {
  return RunSessionExport(handle, ApiNumber::kGetTrackID, -1, [=](FaxAPI& session) {
    if (!buffer || size == 0) return faxapi::kBadArgument;
    std::string track_id;
    return CopyOut(session.GetTrackID(track_id), track_id, buffer, size);
  });
}

}  // extern "C"
