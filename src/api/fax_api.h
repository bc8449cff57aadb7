// The session object behind a client's handle.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "api/module_lock.h"

namespace faxapi {

class PrinterHandle;

// One destination as the sender exports hand it over; an empty line type means the current one.
struct SenderRecord {
  std::u16string address;    // for IfxSender: addresses separated by blanks
  std::u16string line_type;  // a line-type name
  std::u16string company;
  std::u16string department;
  std::u16string contact;
  std::u16string honorific;
};

// A client's session on one printer. Every operation reports failure by throwing FaxAPIError.
class FaxAPI {
 public:
  // Null when a handle, the lock or the printer is missing. Takes the printer: the session owns
  // it, and it is deleted when no session is made.
  static FaxAPI* Create(HMODULE library, ModuleLock* module_lock, PrinterHandle* printer,
                        std::int32_t session_id);

  virtual ~FaxAPI();
  FaxAPI(const FaxAPI&) = delete;
  FaxAPI& operator=(const FaxAPI&) = delete;

  // Session operations.
  virtual bool StartMultiJob();
  virtual std::int32_t EndMultiJob(bool cancel);
  virtual std::int32_t Lock();
  virtual std::int32_t Unlock();
  virtual bool ForcedUnlock();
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

  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  std::int32_t session_id_;
};

}  // namespace faxapi
