// Sessions on the sample printer that set a job through the setting exports, and the
// "api_forced_setting" record that their lock writes, as the driver reads it.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/sample_job.h"
#include "api/exports/sample_records.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::Destination;
using faxapi::testing::kSamplePrinter;
using faxapi::testing::Put;
using faxapi::testing::Split;

// The tests below work on handle_, the session that the base fixture supplies. A setter's return
// code shows only whether the call was taken. What the session really kept shows after IfxLock,
// when ForcedSettings() reads the record back, so most tests set, lock and then read.
class SessionSettings : public faxapi::testing::SampleSession {};

// The line type named before a list applies to its addresses; a list that fails leaves the one
// before it.
TEST_F(SessionSettings, ALockedJobCarriesEverySetting) {
  const IFXHANDLE h = handle_;
  IfxDestinationNameRecord names{};
  Put(names.company, "Tolva Inc.");
  Put(names.contact, "A. Reader");
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3, "03-1111-2222").get(), &names), 0);
  IfxDestinationNameRecord none{};
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_MAIL, "office@example.com").get(), &none), 0);
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_MACHINE_FAX, "12").get(), &none), 0);
  // Here the session's line type and the destination's own one are both G3_2, so this entry cannot
  // show which of them won. AListTakesTheLineTypeAndAFailedListChangesNothing covers the session's
  // type alone, through IfxSender.
  EXPECT_EQ(IfxLineType(h, IFX_LINE_G3_2), 0);
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3_2, "0444").get(), &none), 0);

  EXPECT_EQ(IfxCoverPage(h, 2, 1), 0);
  IfxCoverPageFromRecord from{};
  Put(from.company, "Example Ltd.");
  // 64 characters is the most that this slot takes beside its terminator, and the text must come
  // back from the record uncut.
  Put(from.contact, std::string(64, 'c'));
  Put(from.fax_number, "03-9999-0000");
  EXPECT_EQ(IfxCoverPageFrom(h, &from), 0);
  IfxCoverPageToRecord to{};
  Put(to.company, "Tolva Inc.");
  Put(to.contact, "A. Reader");
  EXPECT_EQ(IfxCoverPageTo(h, &to), 0);
  EXPECT_EQ(IfxCoverPageMessage(h, "Please find the offer attached."), 0);
  EXPECT_EQ(IfxSpecifyCoverPage(h, "C:\\sheets\\Offer.FCP"), 0);

  // The time is one decimal number, hours times 100 plus minutes: 1830 is expected back as hour
  // "18" and minute "30".
  EXPECT_EQ(IfxStartTime(h, 1, 1830), 0);
  // This call also decides the job type: with it the record says "sendandsaveimage", where a job
  // without it or IfxDuplicate says "send".
  EXPECT_EQ(IfxSaveAsFile(h, 2, "C:\\faxes", 1), 0);
  IfxDocumentBoxRecord box{};
  Put(box.user_name, "reader");
  Put(box.file_name, "offer");
  Put(box.password, "12345678");
  EXPECT_EQ(IfxDocumentBox(h, &box), 0);
  // One call fills four items: the notification is on, limited to errors, and goes to a specified
  // destination whose text is this address.
  EXPECT_EQ(IfxMailNotification(h, 1, "reader@example.com"), 0);
  EXPECT_EQ(IfxUserCode(h, "0042"), 0);
  EXPECT_EQ(IfxUserID(h, "reader"), 0);
  EXPECT_EQ(IfxSetSenderInfo(h, "12", "secret"), 0);
  // Mode 1 turns the header off. Its default is "on", as RefusedArgumentsReachNothing shows, so an
  // "off" in the record proves that this call arrived.
  EXPECT_EQ(IfxTTI(h, 1), 0);
  // The lock has to come last: it writes what the session has gathered, and a setter called after
  // it is refused.
  EXPECT_EQ(IfxLock(h), 0);

  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  // All destinations stand in one flat text, 18 fields each, separated by the bell character.
  // Destination i starts at field 18 * i, so the fourth one starts at 54. Within a destination,
  // field 0 is the contact, 2 the company, 16 the line type and 17 the address.
  const std::vector<std::string> parts = Split((*items)["destination_list"].asString(), '\a');
  // This must stop the test on a mismatch, because the fixed indexes below, up to 54 + 17 = 71,
  // would otherwise read past the end of the vector.
  ASSERT_EQ(parts.size(), 4u * 18);
  EXPECT_EQ(parts[0], "A. Reader");
  EXPECT_EQ(parts[2], "Tolva Inc.");
  EXPECT_EQ(parts[16], "0");
  EXPECT_EQ(parts[17], "03-1111-2222");
  EXPECT_EQ(parts[18 + 16], "2");
  EXPECT_EQ(parts[18 + 17], "office@example.com");
  EXPECT_EQ(parts[36 + 16], "11");
  EXPECT_EQ(parts[36 + 17], "12");
  EXPECT_EQ(parts[54 + 16], "5");
  EXPECT_EQ(parts[54 + 17], "0444");

  // Items are compared as text, numbers included. The honorific is expected as "none" because the
  // recipient record above left that slot empty.
  const std::pair<const char*, std::string> expected[] = {
      {"faxjobtype", "sendandsaveimage"},
      {"coverletterprint", "on"},
      {"coverletter_to_type", "edit"},
      {"coverletter_date", "on"},
      {"coverletter_from_company", "Example Ltd."},
      {"coverletter_from_contact", std::string(64, 'c')},
      {"coverletter_from_faxnumber", "03-9999-0000"},
      {"coverletter_to_company", "Tolva Inc."},
      {"coverletter_to_contact", "A. Reader"},
      {"coverletter_to_honorific", "none"},
      {"coverletter_message", "on"},
      {"coverletter_message_text", "Please find the offer attached."},
      {"coverletter_path", "C:\\sheets\\Offer.FCP"},
      {"scheduledfax", "on"},
      {"scheduledfax_hour24", "18"},
      {"scheduledfax_minute", "30"},
      {"saveimage", "on"},
      {"saveimage_nametype", "auto"},
      {"saveimage_folderpath", "C:\\faxes"},
      {"sendtodocumentserver", "on"},
      {"username", "reader"},
      {"documentserver_filename", "offer"},
      {"documentserver_password", "12345678"},
      {"email_notify", "on"},
      {"email_notify_erroronly", "on"},
      {"email_destination", "specifydestination"},
      {"email_specifydestination_text", "reader@example.com"},
      {"usercode", "0042"},
      {"userid", "reader"},
      {"sendernumber", "12"},
      {"protectioncode", "secret"},
      {"faxheaderprint", "off"},
  };
  // An item missing from the record reads as a JSON null, whose text is empty. No expected value
  // is empty, so a missing item fails here as well as a wrong one.
  for (const auto& [key, value] : expected) EXPECT_EQ((*items)[key].asString(), value) << key;
}

// The job that the Windows tests set on Wine's spooler, with the same items.
TEST_F(SessionSettings, TheSampleJobLocksItsItems) {
  // An empty result is what the helper returns when it has nothing to report. The check is not
  // fatal, so the lock and the comparison still run and show what reached the record.
  EXPECT_TRUE(faxapi::testing::SetSampleJob(handle_).empty());
  ASSERT_EQ(IfxLock(handle_), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  // Each difference becomes a failure of its own, so one run lists every item that is off instead
  // of stopping at the first.
  for (const std::string& difference : faxapi::testing::SampleJobDifferences(*items)) {
    ADD_FAILURE() << difference;
  }
}

TEST_F(SessionSettings, AListTakesTheLineTypeAndAFailedListChangesNothing) {
  const IFXHANDLE h = handle_;
  EXPECT_EQ(IfxLineType(h, IFX_LINE_G4), 2);  // not offered by the sample printer
  EXPECT_EQ(IfxLineType(h, IFX_LINE_G3_2), 0);
  // The count must match the number of pieces in the text, and this is the only list in the test
  // that is taken. The refused calls after it must neither replace it nor add to it.
  EXPECT_EQ(IfxSender(h, 2, "0444 0555"), 0);
  EXPECT_EQ(IfxSender(h, 2, "0666  0777"), 3);  // three pieces, the middle one empty
  // The count is right and the first piece is a good number, yet the whole list is refused.
  // Nothing of it is kept, so "0666" does not appear in the record.
  EXPECT_EQ(IfxSender(h, 2, "0666 not-a-number"), 3);
  // The text has one piece for a count of 101, which as a mismatch would answer 3. The answer 2
  // shows that the limit on the count is checked first.
  EXPECT_EQ(IfxSender(h, 101, "0666"), 2);  // beyond "maxaddress"
  IfxDestinationNameRecord none{};
  // A refused individual destination must leave the list alone too: were it appended, the record
  // would hold 3 * 18 fields instead of the 2 * 18 expected below.
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_MAIL, "no address").get(), &none), 2);
  EXPECT_EQ(IfxLock(h), 0);

  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  const std::vector<std::string> parts = Split((*items)["destination_list"].asString(), '\a');
  ASSERT_EQ(parts.size(), 2u * 18);
  // The type set with IfxLineType before the list was given reaches its entries as "5", the same
  // code that an individual G3_2 destination gets in ALockedJobCarriesEverySetting.
  EXPECT_EQ(parts[16], "5");
  EXPECT_EQ(parts[17], "0444");
  // Field 35 is 18 + 17, the address of the second destination.
  EXPECT_EQ(parts[35], "0555");
  EXPECT_EQ((*items)["faxjobtype"].asString(), "send");
}

TEST_F(SessionSettings, SettersRefuseWhileLocked) {
  const IFXHANDLE h = handle_;
  ASSERT_EQ(IfxLock(h), 0);
  IfxCoverPageFromRecord from{};
  IfxCoverPageToRecord to{};
  IfxDocumentBoxRecord box{};
  IfxDestinationNameRecord names{};
  // The table's lambdas capture by reference and run only in the loop at the end, so the
  // destination and the records need to be locals that outlive the table.
  const Destination destination(IFX_LINE_G3, "0123");
  // The refusal code differs by export: -2, -1, 2 or 10. The rows with a file that is no cover
  // sheet and with an empty path answer 2 where the same export otherwise answers -1, so those
  // arguments are checked before the lock. For an export whose refusal is itself 2, the code does
  // not tell a locked session from a bad argument.
  const struct {
    const char* name;
    std::function<std::int32_t()> call;
    std::int32_t code;
  } cases[] = {
      {"IfxCoverPage", [&] { return IfxCoverPage(h, 1, 0); }, -2},
      {"IfxCoverPageFrom", [&] { return IfxCoverPageFrom(h, &from); }, -2},
      {"IfxCoverPageMessage", [&] { return IfxCoverPageMessage(h, "m"); }, -2},
      {"IfxCoverPageTo", [&] { return IfxCoverPageTo(h, &to); }, -2},
      {"IfxSpecifyCoverPage", [&] { return IfxSpecifyCoverPage(h, "C:\\a.fcp"); }, -1},
      {"IfxSpecifyCoverPage, no cover sheet", [&] { return IfxSpecifyCoverPage(h, "a.txt"); }, 2},
      {"IfxDocumentBox", [&] { return IfxDocumentBox(h, &box); }, 2},
      {"IfxDuplicate", [&] { return IfxDuplicate(h, 1); }, -1},
      {"IfxSaveAsFile", [&] { return IfxSaveAsFile(h, 2, "C:\\faxes", 1); }, -1},
      {"IfxSaveAsFile, empty path", [&] { return IfxSaveAsFile(h, 2, "", 1); }, 2},
      {"IfxMailNotification", [&] { return IfxMailNotification(h, 2, "a@b.example"); }, 2},
      {"IfxLineType", [&] { return IfxLineType(h, IFX_LINE_G3); }, 2},
      {"IfxSender", [&] { return IfxSender(h, 1, "0123"); }, 10},
      {"IfxSenderIndiv", [&] { return IfxSenderIndiv(h, destination.get(), &names); }, 10},
      {"IfxSetSenderInfo", [&] { return IfxSetSenderInfo(h, "1", ""); }, -1},
      {"IfxStartTime", [&] { return IfxStartTime(h, 1, 1200); }, -1},
      {"IfxTTI", [&] { return IfxTTI(h, 1); }, -1},
      {"IfxUserCode", [&] { return IfxUserCode(h, "1"); }, -2},
      {"IfxUserID", [&] { return IfxUserID(h, "1"); }, -2},
  };
  // The rows share one locked session and run in order. The name is printed with a failure, since
  // the codes alone would not identify the row.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.name;
}

// Individual destinations gather until a list replaces them; the cover letter names its
// recipient only when it is typed in, and its sheet is the user's default one when none is
// named: the first sample sheet in the link folder, named by the wording.
TEST_F(SessionSettings, ListsGatherAndTheCoverLetterTakesWhatItsKindAllows) {
  const IFXHANDLE h = handle_;
  IfxDestinationNameRecord none{};
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3, "0111").get(), &none), 0);
  EXPECT_EQ(IfxSender(h, 1, "0222"), 0);  // replaces the list
  // The list given by IfxSender is closed to additions, so this call drops "0222" and begins
  // afresh. Of the four addresses in this test only "0333" and "0444" are left at the lock.
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3, "0333").get(), &none), 0);  // a new one
  // IfxSenderIndiv takes G4 here although IfxLineType answers 2 for it on the same printer. The
  // entry keeps its own type, "1" in field 34, which is 18 + 16.
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G4, "0444").get(), &none), 0);
  // Type 1 becomes "all" in the record, where type 2 gives "edit", and the 0 turns the date off.
  EXPECT_EQ(IfxCoverPage(h, 1, 0), 0);
  IfxCoverPageToRecord to{};
  Put(to.company, "Tolva Inc.");
  // The call answers 0 although the company will not be written for this cover page type. The
  // return code gives no hint of that; only the missing item does.
  EXPECT_EQ(IfxCoverPageTo(h, &to), 0);
  // With the flag 0 the time is accepted but not stored, so the hour stays "0" and does not become
  // "18".
  EXPECT_EQ(IfxStartTime(h, 0, 1830), 0);
  // A duplicate of 2 makes the job type "sendandprint". It is the only call in this test that
  // changes the job type.
  EXPECT_EQ(IfxDuplicate(h, 2), 0);
  EXPECT_EQ(IfxLock(h), 0);

  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  const std::vector<std::string> parts = Split((*items)["destination_list"].asString(), '\a');
  ASSERT_EQ(parts.size(), 2u * 18);
  EXPECT_EQ(parts[17], "0333");
  EXPECT_EQ(parts[34], "1");
  EXPECT_EQ(parts[35], "0444");
  EXPECT_EQ((*items)["faxjobtype"].asString(), "sendandprint");
  EXPECT_EQ((*items)["coverletter_to_type"].asString(), "all");
  EXPECT_EQ((*items)["coverletter_date"].asString(), "off");
  // The item must be absent, not merely empty, which is why membership is tested: the text of a
  // missing item would also read as empty.
  EXPECT_FALSE(items->isMember("coverletter_to_company"));
  EXPECT_EQ((*items)["coverletter_to_honorific"].asString(), "none");
  EXPECT_EQ((*items)["coverletter_path"].asString(),
            faxapi::testing::CommonDocumentsFolder() +
                "\\TOLVA FAX Link Folder\\CoverSheet\\Sample1.fcp");
  // Wine names its folder "C:\\users\\Public\\Documents".
  if (!faxapi::testing::kWindowsBuild) {
    EXPECT_EQ(faxapi::testing::CommonDocumentsFolder(), "C:\\Users\\Public\\Documents");
  }
  EXPECT_EQ((*items)["scheduledfax"].asString(), "off");
  EXPECT_EQ((*items)["scheduledfax_hour24"].asString(), "0");  // left as it was

  // After the lock the next individual destination starts a new list.
  EXPECT_EQ(IfxUnlock(h), 0);
  // Setters work again once the session is unlocked. Were the old list still open, this would be
  // its third entry and the record would hold 54 fields instead of 18.
  EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3, "0555").get(), &none), 0);
  EXPECT_EQ(IfxLock(h), 0);
  // The record is read anew because items still holds what the first lock wrote.
  const auto again = ForcedSettings();
  ASSERT_TRUE(again);
  const std::vector<std::string> one = Split((*again)["destination_list"].asString(), '\a');
  ASSERT_EQ(one.size(), 18u);
  EXPECT_EQ(one[17], "0555");
}

// The smaller model has no honorific text and a short list of destinations.
TEST_F(SessionSettings, TheSmallerModelDropsTheHonorific) {
  // The model name is changed in the printer's data first, and the session is then closed and
  // opened again, so that the one under test begins with the smaller model. Storing the new handle
  // in handle_ keeps the fixture from holding a closed one.
  faxapi::testing::SetPrinterText(WT("TOLVA FAX"), WT("common_scope::PrinterModelName"),
                                  WT("TOLVA FX-1000"));
  IfxClose(handle_);
  handle_ = IfxOpenEx(kSamplePrinter);
  const IFXHANDLE h = handle_;
  ASSERT_NE(h, nullptr);
  // The text really has 11 pieces, so the count itself is what is refused. The sample printer's
  // own model is tested with 101, so the limit follows the model.
  EXPECT_EQ(IfxSender(h, 11, "1 2 3 4 5 6 7 8 9 10 11"), 2);
  EXPECT_EQ(IfxSender(h, 1, "0123"), 0);
  EXPECT_EQ(IfxCoverPage(h, 2, 1), 0);
  IfxCoverPageToRecord to{};
  Put(to.contact, "A. Reader");
  // Setting the honorific is not an error on this model: IfxCoverPageTo answers 0, the contact is
  // kept, and only the honorific text is left out of the record.
  Put(to.honorific, "Dr.");
  EXPECT_EQ(IfxCoverPageTo(h, &to), 0);
  EXPECT_EQ(IfxLock(h), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)["coverletter_to_contact"].asString(), "A. Reader");
  EXPECT_FALSE(items->isMember("coverletter_to_honorific_text"));
  // This model reports direct addresses as disabled without any device value being set, while the
  // sample printer answers 0 in DirectAddressIsDisabledOnlyByOn.
  EXPECT_EQ(IfxCheckDirectAddress(kSamplePrinter), 1);
}

// Arguments that the exports refuse never reach the session: had any of them, the lock would
// find a cover letter without print switch, a job type or a destination.
TEST_F(SessionSettings, RefusedArgumentsReachNothing) {
  const IFXHANDLE h = handle_;
  IfxCoverPageFromRecord long_from{};
  // Filling the whole array leaves no zero byte in it. This is the last slot of its record, as
  // honorific and password are of theirs, so no later field can supply the terminator.
  std::memset(long_from.fax_number, '1', sizeof long_from.fax_number);
  IfxCoverPageToRecord long_to{};
  std::memset(long_to.honorific, 'a', sizeof long_to.honorific);
  IfxDocumentBoxRecord long_box{};
  std::memset(long_box.password, 'p', sizeof long_box.password);
  IfxDestinationNameRecord names{};
  // 3 + 253 + 4 = 260 bytes, one more than the longest path accepted in
  // TextSlotsTakeTheirLongestText. The extension is a valid one, so only the length can cause the
  // refusal.
  const std::string path_260 = "C:\\" + std::string(253, 'p') + ".fcp";
  // Each row spoils one argument and keeps the others acceptable, so its code belongs to that
  // argument. 2360 means hour 23 and minute 60, one minute past the range. A missing destination
  // list answers 3, the code for bad list text, while the other rows answer 2.
  const struct {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
  } cases[] = {
      {"cover page type 4", [&] { return IfxCoverPage(h, 4, 1); }, 2},
      {"cover page type -1", [&] { return IfxCoverPage(h, -1, 1); }, 2},
      {"no sender record", [&] { return IfxCoverPageFrom(h, nullptr); }, 2},
      {"sender fax number without terminator", [&] { return IfxCoverPageFrom(h, &long_from); }, 2},
      {"no message", [&] { return IfxCoverPageMessage(h, nullptr); }, 2},
      {"no recipient record", [&] { return IfxCoverPageTo(h, nullptr); }, 2},
      {"honorific without terminator", [&] { return IfxCoverPageTo(h, &long_to); }, 2},
      {"no cover sheet", [&] { return IfxSpecifyCoverPage(h, nullptr); }, 2},
      {"cover sheet of 260 bytes", [&] { return IfxSpecifyCoverPage(h, path_260.c_str()); }, 2},
      {"no document box", [&] { return IfxDocumentBox(h, nullptr); }, 2},
      {"password without terminator", [&] { return IfxDocumentBox(h, &long_box); }, 2},
      {"duplicate 0", [&] { return IfxDuplicate(h, 0); }, 2},
      {"duplicate 3", [&] { return IfxDuplicate(h, 3); }, 2},
      {"save-as type 0", [&] { return IfxSaveAsFile(h, 0, "C:\\faxes", 1); }, 2},
      {"save-as flag 0", [&] { return IfxSaveAsFile(h, 2, "C:\\faxes", 0); }, 2},
      {"no save-as path", [&] { return IfxSaveAsFile(h, 2, nullptr, 1); }, 2},
      {"save-as path of 260 bytes", [&] { return IfxSaveAsFile(h, 1, path_260.c_str(), 1); }, 2},
      {"no mail address", [&] { return IfxMailNotification(h, 1, nullptr); }, 2},
      {"line type 0", [&] { return IfxLineType(h, 0); }, 2},
      {"line type 3", [&] { return IfxLineType(h, 3); }, 2},
      {"line type 18", [&] { return IfxLineType(h, 18); }, 2},
      {"no destination list", [&] { return IfxSender(h, 1, nullptr); }, 3},
      {"no destination", [&] { return IfxSenderIndiv(h, nullptr, &names); }, 2},
      {"no destination names",
       [&] { return IfxSenderIndiv(h, Destination(IFX_LINE_G3, "0123").get(), nullptr); }, 2},
      {"destination line type 3",
       [&] { return IfxSenderIndiv(h, Destination(3, "0123").get(), &names); }, 2},
      {"no sender number", [&] { return IfxSetSenderInfo(h, nullptr, ""); }, 2},
      {"no protection code", [&] { return IfxSetSenderInfo(h, "12", nullptr); }, 2},
      {"start time 2360", [&] { return IfxStartTime(h, 1, 2360); }, 2},
      {"header mode 0", [&] { return IfxTTI(h, 0); }, 2},
      {"no user code", [&] { return IfxUserCode(h, nullptr); }, 2},
      {"no user ID", [&] { return IfxUserID(h, nullptr); }, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
  // Locking after all the refused calls brings out any value that slipped into the session in
  // spite of its error code.
  ASSERT_EQ(IfxLock(h), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->isMember("destination_list"));
  EXPECT_EQ((*items)["faxjobtype"].asString(), "send");  // the model's default
  EXPECT_EQ((*items)["coverletterprint"].asString(), "off");
  EXPECT_EQ((*items)["scheduledfax"].asString(), "off");
  // "on" is the value of an untouched session, so the refused header mode 0 left nothing behind.
  EXPECT_EQ((*items)["faxheaderprint"].asString(), "on");
}

// Each text slot takes its longest text and refuses one more byte (no terminator in the slot).
TEST_F(SessionSettings, TextSlotsTakeTheirLongestText) {
  const IFXHANDLE h = handle_;
  // The slot is the field's full size with its terminator, and call(n) writes n bytes into it.
  // With a slot of 65, call(64) leaves one zero byte at the end and is accepted; call(65)
  // overwrites that byte and is refused.
  const struct {
    const char* what;
    std::size_t slot;
    std::function<std::int32_t(std::size_t length)> call;  // the field filled to length
  } cases[] = {
      {"sender company", 65,
       [&](std::size_t n) {
         // The record is zeroed anew in each call, so the bytes after the first n are zero and
         // nothing remains from the shorter text tried before.
         IfxCoverPageFromRecord r{};
         std::memset(r.company, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender department", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.department, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender contact", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.contact, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender telephone", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.telephone_number, '1', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender fax, the last slot", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.fax_number, '1', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"recipient company", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.company, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient department", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.department, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient contact", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.contact, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient honorific, the last slot", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.honorific, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"box user name", 17,
       [&](std::size_t n) {
         IfxDocumentBoxRecord r{};
         std::memset(r.user_name, 'u', n);
         return IfxDocumentBox(h, &r);
       }},
      {"box file name", 17,
       [&](std::size_t n) {
         IfxDocumentBoxRecord r{};
         std::memset(r.file_name, 'f', n);
         return IfxDocumentBox(h, &r);
       }},
      {"box password, the last slot", 9,
       [&](std::size_t n) {
         // Here the slot is 9, so a password of 8 bytes is the longest one accepted.
         IfxDocumentBoxRecord r{};
         std::memset(r.password, 'p', n);
         return IfxDocumentBox(h, &r);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(c.slot - 1), 0) << c.what;
    // The neighbouring fields are zero, so a text read on past its slot would still end soon and
    // look valid. The refusal shows that the terminator is looked for inside the slot only.
    EXPECT_EQ(c.call(c.slot), 2) << c.what;
  }
  // 3 + 252 + 4 = 259 bytes, which with the terminator makes 260. Putting one letter in front
  // gives the shortest path that is too long and keeps the extension intact.
  const std::string path_259 = "C:\\" + std::string(252, 'p') + ".fcp";
  ASSERT_EQ(path_259.size(), 259u);
  EXPECT_EQ(IfxSpecifyCoverPage(h, path_259.c_str()), 0);
  EXPECT_EQ(IfxSpecifyCoverPage(h, ("p" + path_259).c_str()), 2);
  EXPECT_EQ(IfxSaveAsFile(h, 1, path_259.c_str(), 1), 0);
  EXPECT_EQ(IfxSaveAsFile(h, 1, ("p" + path_259).c_str(), 1), 2);
}

// A destination's names are texts of the machine's code page of up to 64 bytes, else they are
// dropped; on a UTF-8 machine every character is one.
class DestinationNames : public ::testing::TestWithParam<unsigned> {};

TEST_P(DestinationNames, AreTextsOfTheMachinesCodePage) {
  // Built for Windows, the code page is the one the process runs with.
  if (faxapi::testing::kWindowsBuild && GetParam() != GetACP()) {
    if (GetParam() == 65001) FAXAPI_SKIP_ON_WINE("code page 65001 cannot be set");
    GTEST_SKIP() << "the process runs with code page " << GetACP()
                 << ", which the host's locale chose when Wine started it";
  }
  // The string constructor can repeat only a single byte, so characters of several bytes are
  // repeated here.
  const auto times = [](const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
  };
  // The limit of 64 bytes counts in the machine's code page, not in the UTF-8 of the record. 64
  // half-width katakana take 64 bytes in code page 932 and are kept, though they grow to 192 bytes
  // of UTF-8. On a UTF-8 machine 21 kanji take 63 bytes, and one more would make 66.
  const struct {
    unsigned code_page;
    const char* what;
    std::string name;
    std::string utf8;  // as the record holds it
  } cases[] = {
      {1252, "e acute", "Ren\xE9", "Ren\xC3\xA9"},
      {1252, "64 letters", std::string(64, 'a'), std::string(64, 'a')},
      {932, "32 kanji of two bytes", times("\x93\xFA", 32), times("\xE6\x97\xA5", 32)},
      {932, "64 half-width katakana", std::string(64, '\xB1'), times("\xEF\xBD\xB1", 64)},
      {65001, "e acute", "Ren\xC3\xA9", "Ren\xC3\xA9"},
      {65001, "64 letters", std::string(64, 'a'), std::string(64, 'a')},
      {65001, "21 kanji of three bytes", times("\xE6\x97\xA5", 21), times("\xE6\x97\xA5", 21)},
      {65001, "a character beyond the first plane", "a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // The table holds the rows of all three code pages, and each instance of the test runs only
    // its own.
    if (c.code_page != GetParam()) continue;
    SCOPED_TRACE(c.what);
    Json::Value settings(Json::objectValue);
    if (!faxapi::testing::kWindowsBuild) settings["code_page"] = c.code_page;
    // Every row gets a machine of its own that lives for one pass of the loop, so no record or
    // session carries over. The driver has to be installed on it before the printer can be opened.
    faxapi::testing::TestMachine machine(settings);
    faxapi::testing::InstallSampleDriver();
    const IFXHANDLE h = IfxOpenEx(kSamplePrinter);
    ASSERT_NE(h, nullptr);
    IfxDestinationNameRecord names{};
    Put(names.company, c.name);
    Put(names.contact, c.name);
    EXPECT_EQ(IfxSenderIndiv(h, Destination(IFX_LINE_G3, "0123").get(), &names), 0);
    EXPECT_EQ(IfxLock(h), 0);
    const auto items = faxapi::testing::ForcedSettingItems();
    ASSERT_TRUE(items);
    const std::vector<std::string> parts = Split((*items)["destination_list"].asString(), '\a');
    ASSERT_EQ(parts.size(), 18u);
    // Contact and company were given the same name, so fields 0 and 2 must both hold the converted
    // text.
    EXPECT_EQ(parts[0], c.utf8);
    EXPECT_EQ(parts[2], c.utf8);
    EXPECT_EQ(IfxUnlock(h), 0);
    EXPECT_EQ(IfxClose(h), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, DestinationNames, ::testing::Values(1252u, 932u, 65001u),
                         [](const auto& info) { return std::to_string(info.param); });

// Values that the session refuses, through the codes of their exports.
TEST_F(SessionSettings, RefusedValuesAnswerTheirExportsCodes) {
  const IFXHANDLE h = handle_;
  // Accepted values stand beside refused ones to mark the boundary. 1275 means minute 75 and is
  // refused with the timer on, but taken with it off, since the time is then not checked. A count
  // of 0 answers 2, the code for a bad count, and not the 3 for bad list text.
  const struct {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
  } cases[] = {
      {"cover sheet without extension", [&] { return IfxSpecifyCoverPage(h, "C:\\sheet"); }, 2},
      {"cover sheet extension alone", [&] { return IfxSpecifyCoverPage(h, ".fcp"); }, 2},
      {"cover sheet extension and a letter", [&] { return IfxSpecifyCoverPage(h, "C:\\a.fcpx"); },
       2},
      {"empty save-as path", [&] { return IfxSaveAsFile(h, 1, "", 1); }, 2},
      {"empty mail address", [&] { return IfxMailNotification(h, 0, ""); }, 2},
      {"internal line", [&] { return IfxLineType(h, IFX_LINE_INTERNAL); }, 2},
      {"machine fax line", [&] { return IfxLineType(h, IFX_LINE_MACHINE_FAX); }, 0},
      {"minute 75", [&] { return IfxStartTime(h, 1, 1275); }, 2},
      {"start time off", [&] { return IfxStartTime(h, 0, 1275); }, 0},
      {"sender number", [&] { return IfxSetSenderInfo(h, "12", "secret"); }, 0},
      {"sender number beyond 50000", [&] { return IfxSetSenderInfo(h, "50001", ""); }, 2},
      {"empty destination list", [&] { return IfxSender(h, 0, ""); }, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
}

// Once the session has locked, every setter refuses, each with its export's code.
// Checks against the printer's own settings, which the printer data can change.
TEST_F(SessionSettings, ValuesThatThePrinterForbidsAreRefused) {
  // The device values live in the printer's data under the prefix "capsdb_scope::", so the item
  // "enabledocumentbox" is written as "capsdb_scope::enabledocumentbox".
  const auto set_device_value = [](const WCHAR* item, const WCHAR* value) {
    faxapi::testing::SetPrinterText(WT("TOLVA FAX"), faxapi::WString(WT("capsdb_scope::")) + item,
                                    value);
  };
  // The session is already open when these values are written, and it still refuses G3_2, which
  // other tests set without trouble. The checks therefore go by the printer's data at the time of
  // the call, not at the time of opening.
  set_device_value(WT("disabledirectaddress"), WT("on"));
  set_device_value(WT("enabledocumentbox"), WT("off"));
  set_device_value(WT("userauthentication"), WT("on"));
  set_device_value(WT("enablelinetype_g3_2"), WT("off"));
  const IFXHANDLE h = handle_;
  IfxDocumentBoxRecord box{};
  const struct {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
  } cases[] = {
      {"typed-in mail address", [&] { return IfxMailNotification(h, 0, "a@b.example"); }, 2},
      {"device mail address", [&] { return IfxMailNotification(h, 2, "a@b.example"); }, 0},
      {"document box", [&] { return IfxDocumentBox(h, &box); }, 2},
      {"sender information", [&] { return IfxSetSenderInfo(h, "12", ""); }, -1},
      {"line 2", [&] { return IfxLineType(h, IFX_LINE_G3_2); }, 2},
      {"line 2 extension", [&] { return IfxLineType(h, IFX_LINE_G3_IN); }, 2},
      {"g3", [&] { return IfxLineType(h, IFX_LINE_G3); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
}

// These exports take a printer name instead of a handle, so the fixture installs the driver but
// opens no session.
class PrinterQueries : public ::testing::Test {
 protected:
  void SetUp() override { faxapi::testing::InstallSampleDriver(); }
  void SetDeviceValue(const WCHAR* item, const WCHAR* value) {
    faxapi::testing::SetPrinterText(WT("TOLVA FAX"), faxapi::WString(WT("capsdb_scope::")) + item,
                                    value);
  }
  faxapi::testing::TestMachine machine_;
};

TEST_F(PrinterQueries, LineTypesOfTheSamplePrinter) {
  // G3 line 2 with line 1 an extension and line 2 not, e-mail, IP fax over both protocols.
  constexpr std::int32_t kSample = 0x3801 | 0x0004 | 0x0010 | 0x0020 | 0x0100 | 0x4000 | 0x0600;
  // Starting from zero makes the result exactly the printer's own bits, 0x7F35 when the parts of
  // kSample are joined.
  std::int32_t mask = 0;
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, &mask), 0);
  EXPECT_EQ(mask, kSample);

  SetDeviceValue(WT("enablelinetype_g4"), WT("on"));
  SetDeviceValue(WT("enableipfax"), WT("off"));
  mask = 0x0080;  // the caller's bits stay
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, &mask), 0);
  // Switching IP fax off takes 0x0600 out and switching G4 on adds 0x0042. With the caller's
  // 0x0080 the result is 0x79F7, so the call only adds bits to the mask and clears none.
  EXPECT_EQ(mask, (kSample & ~0x0600) | 0x0080 | 0x0042);

  faxapi::testing::AddFaxPrinter(WT("Other"), WT("PCL"));
  // The mask is reset once for the three refused names, and the check after them shows that none
  // of them wrote to it.
  mask = 0;
  // This printer does exist, but with another driver, and it gets the same answer as a name that
  // no printer has.
  EXPECT_EQ(IfxGetLineType("Other", &mask), 2);
  EXPECT_EQ(IfxGetLineType("No such printer", &mask), 2);
  EXPECT_EQ(IfxGetLineType(nullptr, &mask), 2);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, nullptr), 2);
}

TEST_F(PrinterQueries, DirectAddressIsDisabledOnlyByOn) {
  EXPECT_EQ(IfxCheckDirectAddress(kSamplePrinter), 0);
  // The value is compared exactly: a capital letter or a trailing space makes it something other
  // than "on", and the direct address then stays enabled.
  const struct {
    const WCHAR* value;
    std::int32_t disabled;
  } cases[] = {{WT("on"), 1}, {WT("off"), 0}, {WT("On"), 0}, {WT("on "), 0}};
  for (const auto& c : cases) {
    SetDeviceValue(WT("disabledirectaddress"), c.value);
    EXPECT_EQ(IfxCheckDirectAddress(kSamplePrinter), c.disabled);
  }
  // An unknown or missing printer name answers 0 just as an enabled direct address does, so a
  // caller cannot tell the two apart by this result.
  EXPECT_EQ(IfxCheckDirectAddress("No such printer"), 0);
  EXPECT_EQ(IfxCheckDirectAddress(nullptr), 0);
}

}  // namespace
