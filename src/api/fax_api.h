// The session object behind a client's handle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/module_lock.h"
#include "core/platform.h"

namespace faxapi {

class CoverLetterGroup;
class DestinationListGroup;
class DriverModule;
class DriverSettings;
class FaxAPIStorage;
class ForcedSetting;
class JobTypeGroup;
class PrinterHandle;
class SessionIdClaim;
class SessionLock;

// One destination as the sender exports hand it over; an empty line type means the current one.
struct SenderRecord {
  WString address;    // for IfxSender: addresses separated by blanks
  WString line_type;  // a line-type name
  WString company;
  WString department;
  WString contact;
  WString honorific;
};

// A client's session on one printer: it owns the printer and makes its components on first
// need. Every operation reports failure by throwing FaxAPIError; a FaxAPIError passes and any
// other exception becomes FaxAPIError 19. The session stays usable after a failure.
class FaxAPI {
 public:
  // Takes the printer: the session owns it, and it is deleted when no session is made. Null when
  // the library module, the lock or the printer is missing; a session that cannot be made raises
  // FaxAPIError (11 when memory is short, 19 when the driver module cannot be made).
  static FaxAPI* Create(HMODULE library, ModuleLock* module_lock, PrinterHandle* printer,
                        std::int32_t session_id);

  // Releases every component, then deletes the printer, whose address they keep, and lets go of
  // the session id.
  virtual ~FaxAPI();
  FaxAPI(const FaxAPI&) = delete;
  FaxAPI& operator=(const FaxAPI&) = delete;

  // Keeps the session id held for the session's life (see SessionIdClaim).
  void KeepSessionIdClaim(std::unique_ptr<SessionIdClaim> claim);

  // Session operations.
  // Starts a multi-job (FaxAPIError 7 while "api_lock" exists); true.
  virtual bool StartMultiJob();
  // Needs "api_lock" and "api_multijob" (any owner), else FaxAPIError 8. Prints the notification
  // job, then removes "api_multijob" when it is this session's (else FaxAPIError 15); 0. When the
  // job cannot be printed whole it is aborted, the records stay, and FaxAPIError 19 is raised.
  virtual std::int32_t EndMultiJob(bool cancel);
  virtual std::int32_t Lock();
  // Removes this session's lock (FaxAPIError 8 before the session looked at the records, 7 when
  // "api_lock" is not its own); 0.
  virtual std::int32_t Unlock();
  // Removes the lock and multi-job records, whoever wrote them; true.
  virtual bool ForcedUnlock();
  // Whether "api_lock" exists, whoever wrote it; false until the session looked at the records
  // (StartMultiJob, ForcedUnlock or Lock).
  virtual bool IsLocked();
  virtual bool ShowFaxUI(bool& confirmed);
  virtual bool GetPrinterAddress(std::string& address);
  virtual bool GetTrackID(std::string& track_id);

  // Settings of the next job.
  virtual bool CoverPage(const WString& recipients, bool date);
  virtual bool CoverPageFrom(const WString& company, const WString& department,
                             const WString& contact, const WString& telephone_number,
                             const WString& fax_number);
  virtual bool CoverPageMessage(const WString& message);
  virtual bool CoverPageTo(const WString& company, const WString& department,
                           const WString& contact, const WString& honorific);
  virtual bool DocumentBox(const WString& user_name, const WString& file_name,
                           const WString& password);
  virtual bool LineType(const WString& line_type);
  virtual bool MailNotification(bool error_only, bool to_device_address, const WString& address);
  virtual bool Duplicate(bool print);
  virtual bool SaveAsFile(const WString& path, bool full_path);
  virtual bool Sender(std::uint32_t count, const SenderRecord& record, bool individual);
  virtual bool SetSenderInfo(const WString& sender_number, const WString& protection_code);
  virtual bool SpecifyCoverPage(const WString& path);
  virtual bool StartTime(bool enable, const WString& hour, const WString& minute);
  virtual bool TTI(bool on);
  virtual bool UserCode(const WString& user_code);
  virtual bool UserID(const WString& user_id);

 protected:
  FaxAPI(ModuleLock* module_lock, PrinterHandle* printer, std::int32_t session_id);

  // Makes the driver module when there is none; whether it exists afterwards.
  bool Init(HMODULE library);

  // Lazy getters: each makes its component (and what it is made from) on first need and answers
  // whether it exists. FaxAPIError 11 when memory is short, 19 when a factory answers null. The
  // settings groups load the stored device settings into the items right after they are made.
  bool GetStorage();
  bool GetSessionLock();
  // False, making nothing, without the driver module.
  bool GetDriverSettings();
  // Loads the stored device settings right after it made the layer, as the groups do.
  bool GetForcedSetting();
  bool GetJobTypeGroup();
  bool GetCoverLetterGroup();
  bool GetDestinationListGroup();

 private:
  // Prints the notification job that ends a multi-job; FaxAPIError 19 when it cannot.
  void PrintMultiJobNotification(bool cancel);

  // Runs a setter as a session operation. When it succeeds, the items that it wrote through
  // SetItem are kept from later imports of the stored device settings.
  bool RunSetter(const std::function<bool()>& setter);

  // The lock test of the setters: FaxAPIError 7 once the session sees "api_lock".
  void RefuseWhileLocked();
  // The lock test, then one item through the forced-setting layer.
  bool SetOneItem(const WString& key, const WString& value);
  // One item through the forced-setting layer, noted for RunSetter; FaxAPIError 0 when it is
  // not set.
  void SetItem(const WString& key, const WString& value);
  // The item's current value; empty when it has none.
  WString ReadItem(const WString& key);
  // Whether the printer's settings offer the line type.
  bool LineTypeOffered(const WString& line_type);
  // Whether the sender number passes the check of the printer's region and language.
  bool SenderNumberAccepted(const WString& sender_number);

  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  std::int32_t session_id_;
  std::unique_ptr<SessionIdClaim> session_id_claim_;
  std::shared_ptr<DriverModule> driver_module_;
  std::shared_ptr<FaxAPIStorage> storage_;
  std::shared_ptr<SessionLock> session_lock_;
  std::shared_ptr<DriverSettings> settings_;
  std::shared_ptr<ForcedSetting> forced_setting_;
  std::shared_ptr<DestinationListGroup> destination_list_;
  std::shared_ptr<CoverLetterGroup> cover_letter_;
  std::shared_ptr<JobTypeGroup> job_type_;
  bool individual_sender_ = false;
  std::vector<WString> written_items_;  // by the running setter
};

}  // namespace faxapi
