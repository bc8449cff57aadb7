// The session object behind a client's handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/module_lock.h"

namespace faxapi {

class CoverLetterGroup;
class DestinationListGroup;
class DriverModule;
class DriverSettings;
class FaxAPIStorage;
class ForcedSetting;
class JobTypeGroup;
class PrinterHandle;
class SessionLock;

// One destination as the sender exports hand it over; an empty line type means the current one.
struct SenderRecord {
  std::u16string address;    // for IfxSender: addresses separated by blanks
  std::u16string line_type;  // a line-type name
  std::u16string company;
  std::u16string department;
  std::u16string contact;
  std::u16string honorific;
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

  // Releases every component, then deletes the printer, whose address they keep.
  virtual ~FaxAPI();
  FaxAPI(const FaxAPI&) = delete;
  FaxAPI& operator=(const FaxAPI&) = delete;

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
  virtual bool CoverPage(const std::u16string& recipients, bool date);
  virtual bool CoverPageFrom(const std::u16string& company, const std::u16string& department,
                             const std::u16string& contact, const std::u16string& telephone_number,
                             const std::u16string& fax_number);
  virtual bool CoverPageMessage(const std::u16string& message);
  virtual bool CoverPageTo(const std::u16string& company, const std::u16string& department,
                           const std::u16string& contact, const std::u16string& honorific);
  virtual bool DocumentBox(const std::u16string& user_name, const std::u16string& file_name,
                           const std::u16string& password);
  virtual bool LineType(const std::u16string& line_type);
  virtual bool MailNotification(bool error_only, bool to_device_address,
                                const std::u16string& address);
  virtual bool Duplicate(bool print);
  virtual bool SaveAsFile(const std::u16string& path, bool full_path);
  virtual bool Sender(std::uint32_t count, const SenderRecord& record, bool individual);
  virtual bool SetSenderInfo(const std::u16string& sender_number,
                             const std::u16string& protection_code);
  virtual bool SpecifyCoverPage(const std::u16string& path);
  virtual bool StartTime(bool enable, const std::u16string& hour, const std::u16string& minute);
  virtual bool TTI(bool on);
  virtual bool UserCode(const std::u16string& user_code);
  virtual bool UserID(const std::u16string& user_id);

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

  // The lock test of the setters: FaxAPIError 7 once the session sees "api_lock".
  void RefuseWhileLocked();
  // The lock test, then one item through the forced-setting layer.
  bool SetOneItem(const std::u16string& key, const std::u16string& value);
  // One item through the forced-setting layer; FaxAPIError 0 when it is not set.
  void SetItem(const std::u16string& key, const std::u16string& value);
  // The item's current value; empty when it has none.
  std::u16string ReadItem(const std::u16string& key);
  // Whether the printer's settings offer the line type.
  bool LineTypeOffered(const std::u16string& line_type);
  // Whether the sender number passes the check of the printer's region and language.
  bool SenderNumberAccepted(const std::u16string& sender_number);

  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  std::int32_t session_id_;
  std::shared_ptr<DriverModule> driver_module_;
  std::shared_ptr<FaxAPIStorage> storage_;
  std::shared_ptr<SessionLock> session_lock_;
  std::shared_ptr<DriverSettings> settings_;
  std::shared_ptr<ForcedSetting> forced_setting_;
  std::shared_ptr<DestinationListGroup> destination_list_;
  std::shared_ptr<CoverLetterGroup> cover_letter_;
  std::shared_ptr<JobTypeGroup> job_type_;
  bool individual_sender_ = false;
};

}  // namespace faxapi
