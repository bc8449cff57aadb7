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
    // The settings go first: once "api_lock" is gone another session may lock and write its own.
    const auto hold = storage_->HoldFolder();
    if (!IsOwnRecord(kLockRecord)) return false;
    storage_->Remove(kForcedSettingRecord);
    return storage_->Remove(kLockRecord);
  });
}

bool SessionLock::ForcedUnlock() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    storage_->Remove(kLockRecord);
    storage_->Remove(kForcedSettingRecord);
    storage_->Remove(kMultiJobRecord);
    RemoveBufferRecords();
    return true;
  });
}

bool SessionLock::IsLocked() {
  return RunSessionOperation([&] { return RecordExists(kLockRecord); });
}

bool SessionLock::StartMultiJob() {
  return RunSessionOperation([&] {
    const auto hold = storage_->HoldFolder();
    if (IsLocked()) throw FaxAPIError(FaxAPIError::kLock);
    if (RecordExists(kMultiJobRecord)) return true;
    WriteSessionRecord(kMultiJobRecord);
    RemoveBufferRecords();
    WriteSessionRecord(kMultiFirstJobRecord);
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
    const std::uint32_t id =
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return static_cast<std::int32_t>(id) == session_id_;
  });
}

void SessionLock::RemoveBufferRecords() {
  std::vector<WString> names;
  storage_->List(kMultiJobBufferPrefix, names);
  for (const auto& name : names) storage_->Remove(name);
}

}  // namespace faxapi
