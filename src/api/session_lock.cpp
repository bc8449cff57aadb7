/*
 * Decides who holds a printer's lock and its multi-job bundle by reading and writing session-id
 * records through the shared storage. Operations that change this state take the folder hold first
 * and keep it in a local until they return. The record helpers take no hold themselves and rely on
 * their caller for it. Calls to RunSessionOperation nest, and a FaxAPIError thrown inside keeps
 * its number on the way out.
 */
#include "api/session_lock.h"

#include <utility>
#include <vector>

#include "api/session_errors.h"

namespace faxapi {

SessionLock::SessionLock(std::shared_ptr<FaxAPIStorage> storage, std::int32_t session_id)
    : storage_(std::move(storage)), session_id_(session_id) {}

bool SessionLock::Lock() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    if (IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
    WriteSessionRecord(kLockRecord);
    return true;
  });
}

bool SessionLock::Unlock() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    if (!IsOwnRecord(kLockRecord)) return false;
    // The lock goes first: settings without a lock are not used, a lock without them would be.
    return RemoveRecord(kLockRecord) && RemoveRecord(kForcedSettingRecord);
  });
}

bool SessionLock::ForcedUnlock() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    // Each removal stands before the && so that it runs even when an earlier one failed; the
    // failure still makes the final answer false.
    bool removed = RemoveRecord(kLockRecord);
    removed = RemoveRecord(kForcedSettingRecord) && removed;
    removed = RemoveRecord(kMultiJobRecord) && removed;
    return RemoveBufferRecords() && removed;
  });
}

bool SessionLock::IsLocked() {
  // No hold is taken here, so outside an operation that has one the answer may be out of date on
  // return.
  return RunSessionOperation([&] { return RecordExists(kLockRecord); });
}

bool SessionLock::StartMultiJob() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    if (IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
    // Ownership is not tested: a bundle begun by another session also answers true, and the
    // first-job record is not written again.
    if (RecordExists(kMultiJobRecord)) return true;
    // "api_multijob" comes last, so that a process that dies on the way begins no bundle.
    if (!RemoveBufferRecords()) throw FaxAPIError(FaxAPIError::kRemoveStorage);
    WriteSessionRecord(kMultiFirstJobRecord);
    WriteSessionRecord(kMultiJobRecord);
    return true;
  });
}

bool SessionLock::EndMultiJob() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    if (!IsOwnRecord(kMultiJobRecord) || !storage_->Remove(kMultiJobRecord)) {
      throw FaxAPIError(FaxAPIError::kRemoveStorage);
    }
    return true;
  });
}

void SessionLock::WriteSessionRecord(const WString& name) {
  RunSessionOperation([&] {
    const auto id = static_cast<std::uint32_t>(session_id_);
    // Lowest byte first: id 0x01020304 becomes 04 03 02 01, and -2 becomes FE FF FF FF.
    const std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24)};
    if (name.empty() || !storage_->Write(name, bytes)) {
      throw FaxAPIError(FaxAPIError::kSetStorage);
    }
  });
}

bool SessionLock::RecordExists(const WString& name) {
  return RunSessionOperation([&] {
    std::vector<std::uint8_t> bytes;
    return !name.empty() && storage_->Read(name, bytes);
  });
}

bool SessionLock::IsOwnRecord(const WString& name) {
  return RunSessionOperation([&] {
    std::vector<std::uint8_t> bytes;
    if (!storage_->Read(name, bytes) || bytes.size() != 4) return false;
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more would
    // reach the sign bit of an int.
    const std::uint32_t id =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(id) == session_id_;
  });
}

bool SessionLock::RemoveRecord(const WString& name) {
  return storage_->Remove(name) || !RecordExists(name);
}

bool SessionLock::RemoveBufferRecords() {
  std::vector<WString> names;
  storage_->List(kMultiJobBufferPrefix, names);
  bool removed = true;
  for (const auto& name : names) removed = RemoveRecord(name) && removed;
  return removed;
}

}  // namespace faxapi
