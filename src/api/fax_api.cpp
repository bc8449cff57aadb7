#include "api/fax_api.h"

#include <memory>
#include <new>
#include <vector>

#include "api/cover_letter_group.h"
#include "api/destination_list_group.h"
#include "api/driver_settings.h"
#include "api/fax_api_storage.h"
#include "api/forced_setting.h"
#include "api/job_type_group.h"
#include "api/session_errors.h"
#include "api/session_id.h"
#include "api/session_lock.h"
#include "core/driver_module.h"
#include "core/make_shared_or_throw.h"
#include "core/network_address.h"
#include "core/printer_handle.h"
#include "core/wide_text.h"
#include "jobcode/track_id_wrapper.h"

namespace faxapi {

namespace {

constexpr WCHAR kFinishNotification[] = WT("MultiJob finish notification");
constexpr WCHAR kCancelNotification[] = WT("MultiJob cancel notification");

// A printer device context, deleted at the end of the scope.
class DeviceContext {
 public:
  explicit DeviceContext(HDC dc) : dc_(dc) {}
  ~DeviceContext() {
    if (dc_) DeleteDC(dc_);
  }
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

}  // namespace

FaxAPI* FaxAPI::Create(HMODULE library, ModuleLock* module_lock, PrinterHandle* printer,
                       std::int32_t session_id) {
  std::unique_ptr<PrinterHandle> owned(printer);
  if (!library || !module_lock || !printer) return nullptr;
  std::unique_ptr<FaxAPI> session(new (std::nothrow) FaxAPI(module_lock, printer, session_id));
  if (!session) throw FaxAPIError(FaxAPIError::kBadAlloc);
  owned.release();
  RunSessionFactory([&] {
    if (!session->Init(library)) throw FaxAPIError(FaxAPIError::kUnknown);
    return true;
  });
  return session.release();
}

FaxAPI::FaxAPI(ModuleLock* module_lock, PrinterHandle* printer, std::int32_t session_id)
    : module_lock_(module_lock), printer_(printer), session_id_(session_id) {}

FaxAPI::~FaxAPI() {
  storage_.reset();
  session_lock_.reset();
  settings_.reset();
  forced_setting_.reset();
  destination_list_.reset();
  cover_letter_.reset();
  job_type_.reset();
  driver_module_.reset();
  delete printer_;
}

void FaxAPI::KeepSessionIdClaim(std::unique_ptr<SessionIdClaim> claim) {
  session_id_claim_ = std::move(claim);
}

bool FaxAPI::Init(HMODULE library) {
  return RunSessionFactory([&] {
    if (library && !driver_module_) {
      driver_module_ = MakeSharedOrThrow(DriverModule::Create(library, module_lock_, printer_));
    }
    return driver_module_ != nullptr;
  });
}

bool FaxAPI::GetStorage() {
  return RunSessionFactory([&] {
    if (!storage_) storage_ = MakeSharedOrThrow(FaxAPIStorage::Create(module_lock_, printer_));
    return true;
  });
}

bool FaxAPI::GetSessionLock() {
  return RunSessionFactory([&] {
    if (session_lock_) return true;
    GetStorage();
    session_lock_ = MakeSharedOrThrow(new (std::nothrow) SessionLock(storage_, session_id_));
    return true;
  });
}

bool FaxAPI::GetDriverSettings() {
  return RunSessionFactory([&] {
    if (settings_) return true;
    if (!driver_module_) return false;
    settings_ = MakeSharedOrThrow(DriverSettings::Create(driver_module_, module_lock_, printer_));
    return true;
  });
}

bool FaxAPI::GetJobTypeGroup() {
  return RunSessionFactory([&] {
    if (job_type_) return true;
    GetDriverSettings();
    job_type_ = MakeSharedOrThrow(JobTypeGroup::Create(settings_));
    settings_->LoadDeviceSettings();
    return true;
  });
}

bool FaxAPI::GetCoverLetterGroup() {
  return RunSessionFactory([&] {
    if (cover_letter_) return true;
    GetDriverSettings();
    cover_letter_ = MakeSharedOrThrow(CoverLetterGroup::Create(settings_));
    settings_->LoadDeviceSettings();
    return true;
  });
}

bool FaxAPI::GetDestinationListGroup() {
  return RunSessionFactory([&] {
    if (destination_list_) return true;
    GetDriverSettings();
    GetJobTypeGroup();
    destination_list_ = MakeSharedOrThrow(DestinationListGroup::Create(settings_, job_type_));
    settings_->LoadDeviceSettings();
    return true;
  });
}

bool FaxAPI::StartMultiJob() {
  return RunSessionOperation([&] {
    GetSessionLock();
    return session_lock_->StartMultiJob();
  });
}

std::int32_t FaxAPI::EndMultiJob(bool cancel) {
  return RunSessionOperation([&] {
    if (!session_lock_ || !session_lock_->IsLocked() ||
        !session_lock_->RecordExists(kMultiJobRecord)) {
      throw FaxAPIError(FaxAPIError::kUnLock);
    }
    // The notification ends whichever bundle the driver holds: only its owner may print it.
    if (!session_lock_->IsOwnRecord(kMultiJobRecord)) {
      throw FaxAPIError(FaxAPIError::kRemoveStorage);
    }
    PrintMultiJobNotification(cancel);
    session_lock_->EndMultiJob();
    return std::int32_t{0};
  });
}

void FaxAPI::PrintMultiJobNotification(bool cancel) {
  const DeviceContext dc(CreateDCW(nullptr, printer_->GetPrinterName(), nullptr, nullptr));
  if (!dc.get()) throw FaxAPIError(FaxAPIError::kUnknown);
  const WString name = cancel ? kCancelNotification : kFinishNotification;
  const DOCINFOW info{sizeof(DOCINFOW), name.c_str(), nullptr, nullptr, 0};
  if (StartDocW(dc.get(), &info) <= 0) throw FaxAPIError(FaxAPIError::kUnknown);
  // The driver reads the document's name as UTF-16LE units, without count or terminator.
  std::vector<char> units;
  for (const WCHAR unit : name) {
    units.push_back(static_cast<char>(unit & 0xFF));
    units.push_back(static_cast<char>(unit >> 8));
  }
  const bool printed = ExtEscape(dc.get(), PASSTHROUGH, static_cast<int>(units.size()),
                                 units.data(), 0, nullptr) > 0 &&
                       EndDoc(dc.get()) > 0;
  if (!printed) {
    AbortDoc(dc.get());
    throw FaxAPIError(FaxAPIError::kUnknown);
  }
}

std::int32_t FaxAPI::Lock() {
  return RunSessionOperation([&] {
    GetSessionLock();
    if (session_lock_->IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
    // The groups, the export and the compression run the driver's modules, plug-ins and
    // message boxes: all of it before the folder is held, so that no other process waits on them.
    if (destination_list_) destination_list_->Apply();
    if (job_type_) job_type_->Apply();
    if (cover_letter_) cover_letter_->Apply();
    GetForcedSetting();
    const std::vector<std::uint8_t> record = forced_setting_->MakeRecord();
    // The test of "api_lock" and the writing of both records are one step for every other
    // session, so that a lock never goes with another session's settings.
    const auto hold = storage_->HoldFolder();
    if (session_lock_->IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
    if (forced_setting_->WriteRecord(storage_.get(), record)) {
      session_lock_->WriteSessionRecord(kLockRecord);
    }
    individual_sender_ = false;
    return std::int32_t{0};
  });
}

std::int32_t FaxAPI::Unlock() {
  return RunSessionOperation([&] {
    if (!session_lock_) throw FaxAPIError(FaxAPIError::kUnLock);
    if (!session_lock_->Unlock()) throw FaxAPIError(FaxAPIError::kLock);
    // The record went with the lock; removing it again could take another session's new settings.
    if (forced_setting_) forced_setting_->Remove(nullptr);
    return std::int32_t{0};
  });
}

bool FaxAPI::ForcedUnlock() {
  return RunSessionOperation([&] {
    GetSessionLock();
    if (!session_lock_->ForcedUnlock()) throw FaxAPIError(FaxAPIError::kUnLock);
    return true;
  });
}

bool FaxAPI::IsLocked() {
  return RunSessionOperation([&] { return session_lock_ && session_lock_->IsLocked(); });
}

bool FaxAPI::ShowFaxUI(bool& confirmed) {
  return RunSessionOperation([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    return forced_setting_->ShowUI(confirmed);
  });
}

bool FaxAPI::GetPrinterAddress(std::string& address) {
  return RunSessionOperation([&] {
    address = WideToAnsi(ResolvePrinterAddress(printer_->GetPrinterName()));
    if (address.empty()) throw FaxAPIError(FaxAPIError::kGet);
    return true;
  });
}

bool FaxAPI::GetTrackID(std::string& track_id) {
  return RunSetter([&] {
    RefuseWhileLocked();
    GetForcedSetting();
    // A new provider for each request: each call asks the track-ID module anew.
    const std::unique_ptr<TrackIDWrapper> provider(
        TrackIDWrapper::Create(driver_module_->GetConfigModule()));
    if (!provider) throw FaxAPIError(FaxAPIError::kBadAlloc);
    const char* made = provider->GetTrackID();
    if (!made) throw FaxAPIError(FaxAPIError::kGet);
    SetItem(WT("trackid"), AnsiToWide(made));
    track_id = made;
    return true;
  });
}

}  // namespace faxapi
