// A session object whose operations a test sets, behind a handle record of its own.
#pragma once

#include <gmock/gmock.h>

#include <exception>

#include "api/fax_api.h"
#include "api/faxapi_handle.h"
#include "core/platform.h"

namespace faxapi::testing {

class MockSession : public FaxAPI {
 public:
  MockSession() : FaxAPI(nullptr, nullptr, 1) {}
  ~MockSession() override { Destroyed(); }

  MOCK_METHOD(void, Destroyed, ());
  MOCK_METHOD(bool, StartMultiJob, (), (override));
  MOCK_METHOD(std::int32_t, EndMultiJob, (bool), (override));
  MOCK_METHOD(std::int32_t, Lock, (), (override));
  MOCK_METHOD(std::int32_t, Unlock, (), (override));
  MOCK_METHOD(bool, ForcedUnlock, (), (override));
  MOCK_METHOD(bool, IsLocked, (), (override));
  MOCK_METHOD(bool, ShowFaxUI, (bool&), (override));
  MOCK_METHOD(bool, GetPrinterAddress, (std::string&), (override));
  MOCK_METHOD(bool, GetTrackID, (std::string&), (override));
  MOCK_METHOD(bool, CoverPage, (const WString&, bool), (override));
  MOCK_METHOD(bool, CoverPageFrom,
              (const WString&, const WString&, const WString&, const WString&, const WString&),
              (override));
  MOCK_METHOD(bool, CoverPageMessage, (const WString&), (override));
  MOCK_METHOD(bool, CoverPageTo, (const WString&, const WString&, const WString&, const WString&),
              (override));
  MOCK_METHOD(bool, DocumentBox, (const WString&, const WString&, const WString&), (override));
  MOCK_METHOD(bool, LineType, (const WString&), (override));
  MOCK_METHOD(bool, MailNotification, (bool, bool, const WString&), (override));
  MOCK_METHOD(bool, Duplicate, (bool), (override));
  MOCK_METHOD(bool, SaveAsFile, (const WString&, bool), (override));
  MOCK_METHOD(bool, Sender, (std::uint32_t, const SenderRecord&, bool), (override));
  MOCK_METHOD(bool, SetSenderInfo, (const WString&, const WString&), (override));
  MOCK_METHOD(bool, SpecifyCoverPage, (const WString&), (override));
  MOCK_METHOD(bool, StartTime, (bool, const WString&, const WString&), (override));
  MOCK_METHOD(bool, TTI, (bool), (override));
  MOCK_METHOD(bool, UserCode, (const WString&), (override));
  MOCK_METHOD(bool, UserID, (const WString&), (override));
};

// A live handle record around a session that the test owns, retired at the end.
struct SessionHandle {
  explicit SessionHandle(FaxAPI* session)
      : handle(MakeHandle(1, session)), record(*reinterpret_cast<FaxAPIHandle*>(handle)) {}
  ~SessionHandle() { RetireHandle(handle); }
  SessionHandle(const SessionHandle&) = delete;
  SessionHandle& operator=(const SessionHandle&) = delete;
  IFXHANDLE get() const { return handle; }
  IFXHANDLE handle;
  FaxAPIHandle& record;
};

// Throws the given exception, whatever the operation returns.
struct RethrowAction {
  template <typename Result, typename Arguments>
  Result Perform(const Arguments&) const {
    std::rethrow_exception(error);
  }
  std::exception_ptr error;
};
using Rethrow = ::testing::PolymorphicAction<RethrowAction>;

template <typename Exception>
Rethrow Throwing(const Exception& exception) {
  return ::testing::MakePolymorphicAction(RethrowAction{std::make_exception_ptr(exception)});
}

}  // namespace faxapi::testing
