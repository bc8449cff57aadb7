#pragma once

#include <cstdint>
#include <exception>

namespace faxapi {

// The coded error of the session layer. It never leaves an export.
class FaxAPIError : public std::exception {
 public:
  enum Code : std::int32_t {
    kSet, kGet, kHandle, kParameter, kDestinationList, kDestinationNum, kOverMaxDestinationNum,
    kLock, kUnLock, kIniAccess, kCancel, kBadAlloc, kInitialization, kGetStorage, kSetStorage,
    kRemoveStorage, kZPKCompress, kCallFaxUI, kGetFaxUIItem, kUnknown,
  };

  explicit FaxAPIError(std::int32_t code) noexcept : code_(code) {}

  std::int32_t code() const noexcept { return code_; }
  // The name of the code; "UnknownError_E" for a code without one.
  const char* what() const noexcept override;

 private:
  std::int32_t code_;
};

}  // namespace faxapi
