// The lock and multi-job records of a printer, as one session sees and writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/fax_api_storage.h"
#include "core/platform.h"

namespace faxapi {

// Record names in the printer's record folder.
inline constexpr WCHAR kLockRecord[] = WT("api_lock");
inline constexpr WCHAR kForcedSettingRecord[] = WT("api_forced_setting");
inline constexpr WCHAR kMultiJobRecord[] = WT("api_multijob");
inline constexpr WCHAR kMultiFirstJobRecord[] = WT("api_multi_first_job");
inline constexpr WCHAR kMultiJobBufferPrefix[] = WT("api_multi_job_buffer");

// The records that carry a session id ("api_lock", "api_multijob", "api_multi_first_job") hold
// it as 4 bytes, little-endian; one of another length is present but nobody's. The state lives
// in the files only. Every operation that tests a record and then writes holds the folder's
// mutex across both. A FaxAPIError passes; any other exception becomes FaxAPIError 19.
class SessionLock {
 public:
  SessionLock(std::shared_ptr<FaxAPIStorage> storage, std::int32_t session_id);
  virtual ~SessionLock() = default;
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // Writes "api_lock"; FaxAPIError 7 while it exists.
  virtual bool Lock();
  // Removes "api_lock" and then "api_forced_setting" when "api_lock" is this session's: whether
  // both are gone. False, removing nothing, when it is not.
  virtual bool Unlock();
  // Removes "api_lock", "api_forced_setting", "api_multijob" and the driver's buffer records,
  // whoever wrote them; "api_multi_first_job" stays. Whether every one of them is gone.
  virtual bool ForcedUnlock();
  // Whether "api_lock" exists, whoever wrote it.
  virtual bool IsLocked();

  // FaxAPIError 7 while "api_lock" exists; true without a change while "api_multijob" exists;
  // else removes the buffer records (FaxAPIError 15 when one stays), writes
  // "api_multi_first_job" and then "api_multijob".
  bool StartMultiJob();
  // Removes "api_multijob" when it is this session's; else FaxAPIError 15.
  bool EndMultiJob();
  // Writes the session id as the record; FaxAPIError 14 when that fails.
  void WriteSessionRecord(const WString& name);
  // Whether the record has at least one byte.
  bool RecordExists(const WString& name);
  // Whether the record is exactly this session's id.
  bool IsOwnRecord(const WString& name);

 private:
  // Whether the record is gone: removed now, or there was none.
  bool RemoveRecord(const WString& name);
  // Whether every buffer record is gone.
  bool RemoveBufferRecords();

  std::shared_ptr<FaxAPIStorage> storage_;
  std::int32_t session_id_;
};

}  // namespace faxapi
