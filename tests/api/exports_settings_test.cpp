// The setting exports over a session whose operations the test sets.
#include <faxapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/mock_session.h"
#include "core/fax_api_error.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
using ::testing::_;
using ::testing::AllOf;
using ::testing::Field;
using testing::MockSession;
using ::testing::NiceMock;
using ::testing::Return;
using testing::SessionHandle;
using ::testing::StrictMock;
using testing::Throwing;

// Pins down how the setting exports translate a client's C arguments into calls on a session.
// Three tests divide the work: the first checks the values that reach the session, the second that
// bad arguments are refused before the session is reached, and the third which code each setter
// makes of the session's success, refusal or exception. Strict mocks in the first two turn an
// unexpected session call into a failure, while the third uses a nice mock and replaces its
// answers for each outcome. Helpers fill fixed-size record slots and build a destination at an
// unaligned address.
template <std::size_t N>
void Fill(char (&slot)[N], std::size_t length, char letter = 'a') {
  // Zeroing first terminates a text shorter than N; a length of N leaves the slot without a
  // terminator. The length must not exceed N.
  std::memset(slot, 0, N);
  std::memset(slot, letter, length);
}

// A destination record with its address, at an odd address as a client may pass it.
class Destination {
 public:
  // Lays out one padding byte, the line type, then the address with its terminator: for "0123456"
  // that is 1 + 4 + 7 + 1 = 13 bytes.
  Destination(std::uint32_t line_type, const std::string& address)
      : bytes_(1 + sizeof(std::uint32_t) + address.size() + 1) {
    std::memcpy(&bytes_[1], &line_type, sizeof line_type);
    std::memcpy(&bytes_[1 + sizeof line_type], address.c_str(), address.size() + 1);
  }
  // The pointer is good only while this object lives; a temporary in a call's argument list lasts
  // until that call returns.
  const IfxDestinationRecord* get() const {
    return reinterpret_cast<const IfxDestinationRecord*>(&bytes_[1]);
  }

 private:
  std::vector<char> bytes_;
};

class SettingExports : public ::testing::Test {
 protected:
  testing::ScopedMachine machine;
};

TEST_F(SettingExports, HandTheirArgumentsToTheSession) {
  // The strict mock and the sequence together demand exactly these calls in the order written, so
  // each expectation stands just before its export call.
  StrictMock<MockSession> session;
  SessionHandle handle(&session);
  const auto h = handle.get();
  ::testing::InSequence in_order;

  // Type 0 becomes "addressbook" and 3 becomes "none"; a nonzero flag counts as true, even -5.
  EXPECT_CALL(session, CoverPage(WString(WT("addressbook")), false)).WillOnce(Return(true));
  EXPECT_EQ(IfxCoverPage(h, 0, 0), 0);
  EXPECT_CALL(session, CoverPage(WString(WT("none")), true)).WillOnce(Return(true));
  EXPECT_EQ(IfxCoverPage(h, 3, -5), 0);

  // Zeroed fields arrive as empty strings, which is why the three slots left unset are expected as
  // WString().
  IfxCoverPageFromRecord from{};
  std::strcpy(from.company, "Caf\xe9 GmbH");  // code page 1252
  Fill(from.fax_number, 64, '9');
  EXPECT_CALL(session, CoverPageFrom(WString(WT("Café GmbH")), WString(), WString(), WString(),
                                     WString(64, WT('9'))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxCoverPageFrom(h, &from), 0);

  IfxCoverPageToRecord to{};
  std::strcpy(to.contact, "Ms. Reader");
  std::strcpy(to.honorific, "Dr.");
  EXPECT_CALL(session,
              CoverPageTo(WString(), WString(), WString(WT("Ms. Reader")), WString(WT("Dr."))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxCoverPageTo(h, &to), 0);

  IfxDocumentBoxRecord box{};
  Fill(box.user_name, 16, 'u');
  Fill(box.file_name, 3, 'f');
  Fill(box.password, 8, 'p');
  EXPECT_CALL(session, DocumentBox(WString(16, WT('u')), WString(WT("fff")), WString(8, WT('p'))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxDocumentBox(h, &box), 0);

  // 259 characters and a terminator make 260 bytes; a path of 260 characters is refused in the
  // next test.
  const std::string path_259(259, 'p');
  EXPECT_CALL(session, SpecifyCoverPage(WString(259, WT('p')))).WillOnce(Return(true));
  EXPECT_EQ(IfxSpecifyCoverPage(h, path_259.c_str()), 0);

  // Mode 1 means false and 2 means true, as for IfxTTI below; 0 and 3 are refused by both.
  EXPECT_CALL(session, Duplicate(false)).WillOnce(Return(true));
  EXPECT_EQ(IfxDuplicate(h, 1), 0);
  EXPECT_CALL(session, Duplicate(true)).WillOnce(Return(true));
  EXPECT_EQ(IfxDuplicate(h, 2), 0);

  // The type selects the flag, 1 for true and 2 for false, while the last argument must be 1 in
  // both; 0 and 2 are refused there.
  EXPECT_CALL(session, SaveAsFile(WString(WT("C:\\out\\fax.tif")), true)).WillOnce(Return(true));
  EXPECT_EQ(IfxSaveAsFile(h, 1, "C:\\out\\fax.tif", 1), 0);
  EXPECT_CALL(session, SaveAsFile(WString(WT("C:\\out")), false)).WillOnce(Return(true));
  EXPECT_EQ(IfxSaveAsFile(h, 2, "C:\\out", 1), 0);

  // Mode 3 sets both flags and mode 4 clears both, yet the address is still passed on with 4.
  EXPECT_CALL(session, MailNotification(true, true, WString(WT("a@b.example"))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxMailNotification(h, 3, "a@b.example"), 0);
  EXPECT_CALL(session, MailNotification(false, false, WString(WT("a@b.example"))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxMailNotification(h, 4, "a@b.example"), 0);

  EXPECT_CALL(session, LineType(WString(WT("machine_fax")))).WillOnce(Return(true));
  EXPECT_EQ(IfxLineType(h, IFX_LINE_MACHINE_FAX), 0);

  // The destination text goes through untouched, with its double space, and the line type stays
  // empty because IfxSender has no argument for one. The last argument is false here and true from
  // IfxSenderIndiv.
  EXPECT_CALL(session, Sender(7,
                              AllOf(Field(&SenderRecord::address, WT("0123  456")),
                                    Field(&SenderRecord::line_type, WT(""))),
                              false))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxSender(h, 7, "0123  456"), 0);

  // Record and names are merged into one SenderRecord: the line type becomes "g3in", and slots
  // left zeroed become empty texts.
  IfxDestinationNameRecord names{};
  Fill(names.company, 65, 'c');  // no terminator: taken to the end of its slot
  std::strcpy(names.honorific, "Mr.");
  EXPECT_CALL(session, Sender(1,
                              AllOf(Field(&SenderRecord::address, WT("0123456")),
                                    Field(&SenderRecord::line_type, WT("g3in")),
                                    Field(&SenderRecord::company, WString(65, WT('c'))),
                                    Field(&SenderRecord::department, WT("")),
                                    Field(&SenderRecord::contact, WT("")),
                                    Field(&SenderRecord::honorific, WT("Mr."))),
                              true))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3_IN, "0123456").get(), &names), 0);

  // An empty protection code is passed on as an empty string, whereas a null pointer is refused
  // with 2.
  EXPECT_CALL(session, SetSenderInfo(WString(WT("12")), WString())).WillOnce(Return(true));
  EXPECT_EQ(IfxSetSenderInfo(h, "12", ""), 0);

  // The time is one number, hour * 100 + minute: 905 splits into 905 / 100 = 9 and 905 % 100 = 5,
  // without leading zeros. Modes 1 and 2 give true and 0 gives false; with 0 the minute 75 is
  // passed on as it is.
  EXPECT_CALL(session, StartTime(true, WString(WT("9")), WString(WT("5")))).WillOnce(Return(true));
  EXPECT_EQ(IfxStartTime(h, 2, 905), 0);
  EXPECT_CALL(session, StartTime(false, WString(WT("12")), WString(WT("75"))))
      .WillOnce(Return(true));
  EXPECT_EQ(IfxStartTime(h, 0, 1275), 0);
  EXPECT_CALL(session, StartTime(true, WString(WT("0")), WString(WT("0")))).WillOnce(Return(true));
  EXPECT_EQ(IfxStartTime(h, 1, 0), 0);

  EXPECT_CALL(session, TTI(false)).WillOnce(Return(true));
  EXPECT_EQ(IfxTTI(h, 1), 0);
  EXPECT_CALL(session, TTI(true)).WillOnce(Return(true));
  EXPECT_EQ(IfxTTI(h, 2), 0);

  EXPECT_CALL(session, CoverPageMessage(WString(WT("Hi")))).WillOnce(Return(true));
  EXPECT_EQ(IfxCoverPageMessage(h, "Hi"), 0);
  EXPECT_CALL(session, UserCode(WString(WT("0042")))).WillOnce(Return(true));
  EXPECT_EQ(IfxUserCode(h, "0042"), 0);
  EXPECT_CALL(session, UserID(WString(WT("me")))).WillOnce(Return(true));
  EXPECT_EQ(IfxUserID(h, "me"), 0);

  EXPECT_CALL(session, Destroyed());
}

TEST_F(SettingExports, RefuseBadArgumentsWithoutCallingTheSession) {
  StrictMock<MockSession> session;
  SessionHandle handle(&session);
  const auto h = handle.get();

  const std::string path_260(260, 'p');
  // The lengths 65, 9 and 17 are each one more than a length accepted above for the fax number,
  // password and user name. Limits belong to the record: a 65-byte company in
  // IfxDestinationNameRecord is accepted.
  IfxCoverPageFromRecord long_from{};
  Fill(long_from.fax_number, 65);
  IfxCoverPageToRecord long_to{};
  Fill(long_to.department, 65);
  IfxDocumentBoxRecord long_password{};
  Fill(long_password.password, 9);
  IfxDocumentBoxRecord long_user{};
  Fill(long_user.user_name, 17);
  IfxDestinationNameRecord names{};

  const struct {
    const char* what;
    // The calls are held as lambdas and run in the loop below; they capture by reference, so the
    // records must outlive it.
    std::function<std::int32_t()> call;
    // The code is 2 except for IfxSender's missing destination list, which gives 3.
    std::int32_t code;
  } cases[] = {
      {"cover page type 4", [&] { return IfxCoverPage(h, 4, 0); }, 2},
      {"cover page type -1", [&] { return IfxCoverPage(h, -1, 0); }, 2},
      {"no cover letter sender", [&] { return IfxCoverPageFrom(h, nullptr); }, 2},
      {"sender fax number of 65 bytes", [&] { return IfxCoverPageFrom(h, &long_from); }, 2},
      {"no cover letter message", [&] { return IfxCoverPageMessage(h, nullptr); }, 2},
      {"no cover letter recipient", [&] { return IfxCoverPageTo(h, nullptr); }, 2},
      {"recipient department of 65 bytes", [&] { return IfxCoverPageTo(h, &long_to); }, 2},
      {"no cover page path", [&] { return IfxSpecifyCoverPage(h, nullptr); }, 2},
      {"cover page path of 260 bytes", [&] { return IfxSpecifyCoverPage(h, path_260.c_str()); }, 2},
      {"no document box", [&] { return IfxDocumentBox(h, nullptr); }, 2},
      {"password of 9 bytes", [&] { return IfxDocumentBox(h, &long_password); }, 2},
      {"user name of 17 bytes", [&] { return IfxDocumentBox(h, &long_user); }, 2},
      {"duplicate mode 0", [&] { return IfxDuplicate(h, 0); }, 2},
      {"duplicate mode 3", [&] { return IfxDuplicate(h, 3); }, 2},
      {"save-as flag 0", [&] { return IfxSaveAsFile(h, 1, "C:\\f.tif", 0); }, 2},
      {"save-as flag 2", [&] { return IfxSaveAsFile(h, 1, "C:\\f.tif", 2); }, 2},
      {"save-as type 3", [&] { return IfxSaveAsFile(h, 3, "C:\\f.tif", 1); }, 2},
      {"no save-as path", [&] { return IfxSaveAsFile(h, 1, nullptr, 1); }, 2},
      {"save-as path of 260 bytes", [&] { return IfxSaveAsFile(h, 1, path_260.c_str(), 1); }, 2},
      {"no mail address", [&] { return IfxMailNotification(h, 1, nullptr); }, 2},
      {"line type 0", [&] { return IfxLineType(h, 0); }, 2},
      {"line type 3", [&] { return IfxLineType(h, 3); }, 2},
      {"line type 18", [&] { return IfxLineType(h, 18); }, 2},
      {"line type -1", [&] { return IfxLineType(h, 0xFFFFFFFFu); }, 2},
      {"no destination", [&] { return IfxSenderIndiv(h, nullptr, &names); }, 2},
      {"no destination names",
       [&] { return IfxSenderIndiv(h, Destination(1, "0123").get(), nullptr); }, 2},
      {"destination line type 3",
       [&] { return IfxSenderIndiv(h, Destination(3, "0123").get(), &names); }, 2},
      {"no destination list", [&] { return IfxSender(h, 1, nullptr); }, 3},
      {"no sender number", [&] { return IfxSetSenderInfo(h, nullptr, "1"); }, 2},
      {"no protection code", [&] { return IfxSetSenderInfo(h, "1", nullptr); }, 2},
      {"start time 2360", [&] { return IfxStartTime(h, 1, 2360); }, 2},
      {"header mode 0", [&] { return IfxTTI(h, 0); }, 2},
      {"header mode 3", [&] { return IfxTTI(h, 3); }, 2},
      {"no user code", [&] { return IfxUserCode(h, nullptr); }, 2},
      {"no user ID", [&] { return IfxUserID(h, nullptr); }, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  EXPECT_CALL(session, Destroyed());
}

// Sets every setting operation of the session to one action.
template <typename Action>
void AnswerEverySetter(MockSession& session, const Action& action) {
  // A later ON_CALL takes precedence over earlier ones, so calling this again replaces the
  // previous answer. A setter missing from the list would fall back to the mock's default result,
  // so a new one belongs here too.
  ON_CALL(session, CoverPage(_, _)).WillByDefault(action);
  ON_CALL(session, CoverPageFrom(_, _, _, _, _)).WillByDefault(action);
  ON_CALL(session, CoverPageMessage(_)).WillByDefault(action);
  ON_CALL(session, CoverPageTo(_, _, _, _)).WillByDefault(action);
  ON_CALL(session, DocumentBox(_, _, _)).WillByDefault(action);
  ON_CALL(session, LineType(_)).WillByDefault(action);
  ON_CALL(session, MailNotification(_, _, _)).WillByDefault(action);
  ON_CALL(session, Duplicate(_)).WillByDefault(action);
  ON_CALL(session, SaveAsFile(_, _)).WillByDefault(action);
  ON_CALL(session, Sender(_, _, _)).WillByDefault(action);
  ON_CALL(session, SetSenderInfo(_, _)).WillByDefault(action);
  ON_CALL(session, SpecifyCoverPage(_)).WillByDefault(action);
  ON_CALL(session, StartTime(_, _, _)).WillByDefault(action);
  ON_CALL(session, TTI(_)).WillByDefault(action);
  ON_CALL(session, UserCode(_)).WillByDefault(action);
  ON_CALL(session, UserID(_)).WillByDefault(action);
}

// The code of each setter when its operation succeeds, refuses, raises "Lock_E" (through the
// setter's row of the return-code table) or fails otherwise.
TEST_F(SettingExports, TurnEachOutcomeIntoTheSettersCode) {
  // Blank records pass the argument checks, so the codes below come from the session's outcome.
  // That matters where they coincide: IfxCoverPageFrom answers 2 to a refusal and to a null record
  // alike.
  IfxCoverPageFromRecord from{};
  IfxCoverPageToRecord to{};
  IfxDocumentBoxRecord box{};
  IfxDestinationNameRecord names{};
  // Must outlive the loop, since the row for IfxSenderIndiv captures it by reference.
  const Destination destination(IFX_LINE_G3, "0123");
  const struct {
    const char* name;
    std::function<std::int32_t(IFXHANDLE)> call;
    // The codes belong to each setter: "Lock_E" gives -2 from IfxCoverPage, -1 from IfxDuplicate
    // and 10 from IfxSender. IfxSender and IfxSenderIndiv reach the same operation, yet answer 1
    // and 2 to an exception of another type.
    std::int32_t success, refused, locked, other;
  } cases[] = {
      {"IfxCoverPage", [](IFXHANDLE h) { return IfxCoverPage(h, 1, 1); }, 0, 1, -2, 1},
      {"IfxCoverPageFrom", [&](IFXHANDLE h) { return IfxCoverPageFrom(h, &from); }, 0, 2, -2, 1},
      {"IfxCoverPageMessage", [](IFXHANDLE h) { return IfxCoverPageMessage(h, "m"); }, 0, 1, -2, 1},
      {"IfxCoverPageTo", [&](IFXHANDLE h) { return IfxCoverPageTo(h, &to); }, 0, 2, -2, 1},
      {"IfxSpecifyCoverPage", [](IFXHANDLE h) { return IfxSpecifyCoverPage(h, "a.fcp"); }, 0, -1,
       -1, -1},
      {"IfxDocumentBox", [&](IFXHANDLE h) { return IfxDocumentBox(h, &box); }, 0, 2, -2, 1},
      {"IfxDuplicate", [](IFXHANDLE h) { return IfxDuplicate(h, 2); }, 0, -1, -1, 1},
      {"IfxSaveAsFile", [](IFXHANDLE h) { return IfxSaveAsFile(h, 2, "C:\\", 1); }, 0, 2, -1, -1},
      {"IfxMailNotification", [](IFXHANDLE h) { return IfxMailNotification(h, 0, "a@b"); }, 0, 2,
       -1, -1},
      {"IfxLineType", [](IFXHANDLE h) { return IfxLineType(h, 1); }, 0, 2, -1, 2},
      {"IfxSender", [](IFXHANDLE h) { return IfxSender(h, 1, "0123"); }, 0, 2, 10, 1},
      {"IfxSenderIndiv", [&](IFXHANDLE h) { return IfxSenderIndiv(h, destination.get(), &names); },
       0, 2, 10, 2},
      {"IfxSetSenderInfo", [](IFXHANDLE h) { return IfxSetSenderInfo(h, "1", "2"); }, 0, -1, -1, 1},
      {"IfxStartTime", [](IFXHANDLE h) { return IfxStartTime(h, 1, 1200); }, 0, 2, -1, 1},
      {"IfxTTI", [](IFXHANDLE h) { return IfxTTI(h, 1); }, 0, 2, -1, 1},
      {"IfxUserCode", [](IFXHANDLE h) { return IfxUserCode(h, "1"); }, 0, 2, -2, 1},
      {"IfxUserID", [](IFXHANDLE h) { return IfxUserID(h, "1"); }, 0, 2, -2, 1},
  };
  // One nice session serves every row, because each outcome first replaces the answers of the one
  // before.
  NiceMock<MockSession> session;
  SessionHandle handle(&session);
  for (const auto& c : cases) {
    AnswerEverySetter(session, Return(true));
    EXPECT_EQ(c.call(handle.get()), c.success) << c.name;
    AnswerEverySetter(session, Return(false));
    EXPECT_EQ(c.call(handle.get()), c.refused) << c.name;
    AnswerEverySetter(session, Throwing(FaxAPIError(FaxAPIError::kLock)));
    EXPECT_EQ(c.call(handle.get()), c.locked) << c.name;
    // std::bad_alloc stands for an exception that is not a FaxAPIError and so takes the setter's
    // fixed code.
    AnswerEverySetter(session, Throwing(std::bad_alloc()));
    EXPECT_EQ(c.call(handle.get()), c.other) << c.name;
  }
}

}  // namespace
}  // namespace faxapi
