// The session exports over a session whose operations the test sets.
#include <faxapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "api/mock_session.h"
#include "core/fax_api_error.h"

namespace faxapi {
namespace {
using ::testing::_;
using ::testing::DoAll;
using testing::MockSession;
using ::testing::NiceMock;
using ::testing::Return;
using testing::SessionHandle;
using ::testing::SetArgReferee;
using ::testing::StrictMock;
using ::testing::Throw;
using testing::Throwing;

// Drives the session exports through handles that wrap a MockSession, so that each test sets what
// the session answers and checks the code the client gets. A call passes from the export through
// the handle to a mocked operation, and its result, reference output or exception comes back as an
// integer. A successful IfxClose destroys the session, while a refused or failed one leaves it in
// place. The parameterized tests hold both text exports to one set of buffer rules.
TEST(CloseExport, DestroysTheSessionAndInvalidatesTheHandle) {
  // On the heap because a successful IfxClose destroys it; a local session would be destroyed
  // twice.
  auto* session = new StrictMock<MockSession>;
  const IFXHANDLE handle = MakeHandle(7, session);  // kept by the library
  const auto* record = reinterpret_cast<const FaxAPIHandle*>(handle);
  // One answer suffices for two closes: the second finds the handle invalid and returns 1 without
  // reaching the session.
  EXPECT_CALL(*session, IsLocked()).WillOnce(Return(false));
  EXPECT_CALL(*session, Destroyed());
  EXPECT_EQ(IfxClose(handle), 0);
  EXPECT_EQ(record->magic, 0);
  EXPECT_EQ(record->object, nullptr);
  EXPECT_EQ(IfxClose(handle), 1);
  EXPECT_EQ(IfxLock(handle), 1);
}

TEST(CloseExport, KeepsALockedSession) {
  StrictMock<MockSession> session;
  SessionHandle handle(&session);
  // One answer for each IfxClose; IfxLock in between must not ask, as a third call would fail the
  // test.
  EXPECT_CALL(session, IsLocked()).WillOnce(Return(true)).WillOnce(Return(true));
  EXPECT_CALL(session, Lock()).WillOnce(Return(0));
  EXPECT_EQ(IfxClose(handle.get()), 10);
  EXPECT_EQ(IfxLock(handle.get()), 0);
  EXPECT_EQ(IfxClose(handle.get()), 10);
  EXPECT_EQ(handle.record.magic, FaxAPIHandle::kMagic);
  // The local session reports its own destruction at the end of the test. Expecting it only here
  // makes a destruction by either IfxClose above fail the strict mock.
  EXPECT_CALL(session, Destroyed());
}

TEST(CloseExport, AFailureKeepsTheSessionAndIsNotReportedAsClosed) {
  NiceMock<MockSession> session;
  SessionHandle handle(&session);
  // Neither exception escapes to the client: both become 10, the code for a locked session, and
  // the handle keeps its object.
  EXPECT_CALL(session, IsLocked())
      .WillOnce(Throw(FaxAPIError(FaxAPIError::kGetStorage)))
      .WillOnce(Throw(std::runtime_error("unexpected")));
  EXPECT_EQ(IfxClose(handle.get()), 10);
  EXPECT_EQ(IfxClose(handle.get()), 10);
  EXPECT_EQ(handle.record.object, &session);
}

// What the export answers for each result of its operation.
TEST(SessionExports, TurnResultsIntoCodes) {
  NiceMock<MockSession> session;
  SessionHandle handle(&session);
  const auto h = handle.get();
  EXPECT_CALL(session, StartMultiJob()).WillOnce(Return(true)).WillOnce(Return(false));
  EXPECT_EQ(IfxStartMultiJob(h), 0);
  EXPECT_EQ(IfxStartMultiJob(h), 10);
  EXPECT_CALL(session, ForcedUnlock()).WillOnce(Return(true)).WillOnce(Return(false));
  EXPECT_EQ(IfxForcedUnlock(h), 0);
  EXPECT_EQ(IfxForcedUnlock(h), -1);
  // A negative flag counts as true too, and the session's own result, here 5, is passed on
  // unchanged.
  EXPECT_CALL(session, EndMultiJob(true)).WillOnce(Return(0));
  EXPECT_CALL(session, EndMultiJob(false)).WillOnce(Return(5));
  EXPECT_EQ(IfxEndMultiJob(h, -3), 0);
  EXPECT_EQ(IfxEndMultiJob(h, 0), 5);
  EXPECT_CALL(session, Lock()).WillOnce(Return(0));
  EXPECT_EQ(IfxLock(h), 0);
  EXPECT_CALL(session, Unlock()).WillOnce(Return(0));
  EXPECT_EQ(IfxUnlock(h), 0);
}

TEST(SessionExports, ShowFaxUIAnswersWhetherTheUserConfirmed) {
  NiceMock<MockSession> session;
  SessionHandle handle(&session);
  // The argument is an output by reference, and the return value outranks it: true with confirmed
  // gives 0, true without it 20, and false gives -1 although confirmed was set.
  EXPECT_CALL(session, ShowFaxUI(::testing::Eq(false)))  // confirmed starts false
      .WillOnce(DoAll(SetArgReferee<0>(true), Return(true)))
      .WillOnce(Return(true))
      .WillOnce(DoAll(SetArgReferee<0>(true), Return(false)));
  EXPECT_EQ(IfxShowFAXUI(handle.get()), 0);
  EXPECT_EQ(IfxShowFAXUI(handle.get()), 20);
  EXPECT_EQ(IfxShowFAXUI(handle.get()), -1);
}

// Each export maps a FaxAPIError by its own row of the table, and has its own fixed code for
// any other exception.
TEST(SessionExports, TurnExceptionsIntoTheirOwnCodes) {
  const struct {
    const char* name;
    void (*expect)(MockSession&, testing::Rethrow);
    std::function<std::int32_t(IFXHANDLE)> call;
    // The same error differs by export: kLock gives 10 from IfxLock but 1 from IfxUnlock.
    FaxAPIError::Code error;
    std::int32_t error_code;
    std::int32_t other_code;
  } cases[] = {
      {"IfxStartMultiJob",
       [](MockSession& s, auto fail) { ON_CALL(s, StartMultiJob()).WillByDefault(fail); },
       IfxStartMultiJob, FaxAPIError::kLock, 10, 10},
      {"IfxEndMultiJob",
       [](MockSession& s, auto fail) { ON_CALL(s, EndMultiJob(_)).WillByDefault(fail); },
       [](IFXHANDLE h) { return IfxEndMultiJob(h, 0); }, FaxAPIError::kUnLock, 11, -1},
      {"IfxLock", [](MockSession& s, auto fail) { ON_CALL(s, Lock()).WillByDefault(fail); },
       IfxLock, FaxAPIError::kLock, 10, -1},
      {"IfxUnlock", [](MockSession& s, auto fail) { ON_CALL(s, Unlock()).WillByDefault(fail); },
       IfxUnlock, FaxAPIError::kLock, 1, -1},
      {"IfxForcedUnlock",
       [](MockSession& s, auto fail) { ON_CALL(s, ForcedUnlock()).WillByDefault(fail); },
       IfxForcedUnlock, FaxAPIError::kUnLock, -1, -1},
      {"IfxShowFAXUI",
       [](MockSession& s, auto fail) { ON_CALL(s, ShowFaxUI(_)).WillByDefault(fail); },
       IfxShowFAXUI, FaxAPIError::kCancel, 20, 1},
      {"IfxGetPrinterAddress",
       [](MockSession& s, auto fail) { ON_CALL(s, GetPrinterAddress(_)).WillByDefault(fail); },
       [](IFXHANDLE h) {
         // A usable buffer is needed here, or the export would answer 2 before the mock could
         // throw.
         char buffer[8];
         return IfxGetPrinterAddress(h, buffer, sizeof buffer);
       },
       FaxAPIError::kSet, 2, -1},
      {"IfxGetTrackID",
       [](MockSession& s, auto fail) { ON_CALL(s, GetTrackID(_)).WillByDefault(fail); },
       [](IFXHANDLE h) {
         char buffer[8];
         return IfxGetTrackID(h, buffer, sizeof buffer);
       },
       FaxAPIError::kGet, -1, -1},
  };
  for (const auto& c : cases) {
    NiceMock<MockSession> session;
    SessionHandle handle(&session);
    c.expect(session, Throwing(FaxAPIError(c.error)));
    EXPECT_EQ(c.call(handle.get()), c.error_code) << c.name;
    c.expect(session, Throwing(std::bad_alloc()));
    EXPECT_EQ(c.call(handle.get()), c.other_code) << c.name;
  }
}

// The text exports copy the text only when it fits with its terminator.
class TextExports : public ::testing::TestWithParam<bool> {
 protected:
  // The test parameter picks the export: true for IfxGetTrackID, false for IfxGetPrinterAddress.
  std::int32_t Call(IFXHANDLE handle, char* buffer, std::uint32_t size) {
    return GetParam() ? IfxGetTrackID(handle, buffer, size)
                      : IfxGetPrinterAddress(handle, buffer, size);
  }
  // Gives both operations the same answer, so a test need not know which export it runs. The text
  // is stored even when done is false.
  void Answer(bool done, const std::string& text) {
    auto action = DoAll(SetArgReferee<0>(text), Return(done));
    ON_CALL(session, GetTrackID(_)).WillByDefault(action);
    ON_CALL(session, GetPrinterAddress(_)).WillByDefault(action);
  }
  NiceMock<MockSession> session;
  SessionHandle handle{&session};
};

TEST_P(TextExports, CopyTheTextWhenItFitsWithItsTerminator) {
  Answer(true, "TRACK");
  char buffer[10];
  std::memset(buffer, 'x', sizeof buffer);
  // "TRACK" needs 5 + 1 = 6 bytes: size 5 is refused with nothing written, size 6 leaves the last
  // four x, and size 10 zeroes the rest.
  EXPECT_EQ(Call(handle.get(), buffer, 5), -1);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(10, 'x'));
  EXPECT_EQ(Call(handle.get(), buffer, 6), 0);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("TRACK\0xxxx", 10));
  EXPECT_EQ(Call(handle.get(), buffer, 10), 0);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("TRACK\0\0\0\0\0", 10));
}

TEST_P(TextExports, LeaveTheBufferAloneWhenTheOperationFails) {
  // The mock fills in the text and still returns false, so the result must decide, not the text.
  Answer(false, "TRACK");
  char buffer[10] = "unchanged";
  EXPECT_EQ(Call(handle.get(), buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "unchanged");
}

TEST_P(TextExports, RefuseAMissingBufferWithoutAskingTheSession) {
  // The fixture's nice mock would let a stray call pass; the strict one fails on it.
  StrictMock<MockSession> strict;
  SessionHandle strict_handle(&strict);
  char buffer[4];
  EXPECT_EQ(Call(strict_handle.get(), nullptr, 4), 2);
  EXPECT_EQ(Call(strict_handle.get(), buffer, 0), 2);
  EXPECT_CALL(strict, Destroyed());
}

INSTANTIATE_TEST_SUITE_P(TrackIDAndPrinterAddress, TextExports, ::testing::Bool());

}  // namespace
}  // namespace faxapi
