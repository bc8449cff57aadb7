/*
 * Tests printing through a device context, from CreateDCW through StartDocW, ExtEscape and EndDoc
 * or AbortDoc to DeleteDC, by comparing the answers with the jobs that PrintedJobs() reports.
 * GdiPrinting supplies a machine with one printer. GdiFailures builds its own, because the machine
 * takes the call that should fail as a setting when it is constructed. The last test prints from
 * several processes into one record.
 */
#include "gdi.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>

#include "support/child_processes.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace winapi_internal {
namespace {

using faxapi::testing::ScopedMachine;

// Keeps the pointer and not the text, so the name must outlive the use of the structure.
DOCINFOW Document(LPCWSTR name) { return DOCINFOW{sizeof(DOCINFOW), name, nullptr, nullptr, 0}; }

// Appending turns the empty value into an object with a list; each name in it is a call that
// should fail.
Json::Value Failing(std::initializer_list<const char*> functions) {
  Json::Value settings;
  for (const char* function : functions) settings["gdi_failures"].append(function);
  return settings;
}

// A machine with the printer "Fax".
class GdiPrinting : public ::testing::Test {
 protected:
  // The member machine_ is constructed before SetUp runs, so the printer is added to this machine.
  void SetUp() override { faxapi::testing::AddFaxPrinter(u"Fax"); }
  ScopedMachine machine_;
};

TEST_F(GdiPrinting, DocumentBecomesOneJobWithEveryEscape) {
  HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const DOCINFOW info = Document(u"Report");
  const int id = StartDocW(dc, &info);
  EXPECT_GT(id, 0);
  // The zero in the middle shows that the given length decides what is recorded, not a terminator.
  const char first[] = {'a', '\0', 'b'};
  EXPECT_GT(ExtEscape(dc, PASSTHROUGH, 3, first, 0, nullptr), 0);
  // An escape without data still counts as an entry of its own, hence two escapes below.
  EXPECT_GT(ExtEscape(dc, PASSTHROUGH, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ExtEscape(dc, 4242, 1, first, 0, nullptr), 0);  // unsupported escape: not recorded
  // The job is visible from StartDocW on, not just after it has ended.
  ASSERT_EQ(PrintedJobs().size(), 1u);
  EXPECT_EQ(PrintedJobs()[0].state, "printing");
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].printer, u"Fax");
  EXPECT_EQ(jobs[0].document, u"Report");
  EXPECT_EQ(jobs[0].state, "ended");
  ASSERT_EQ(jobs[0].escapes.size(), 2u);
  EXPECT_EQ(jobs[0].escapes[0].escape, PASSTHROUGH);
  EXPECT_EQ(jobs[0].escapes[0].bytes, (std::vector<std::uint8_t>{'a', 0, 'b'}));
  EXPECT_TRUE(jobs[0].escapes[1].bytes.empty());
}

TEST_F(GdiPrinting, AbortedAndAbandonedDocumentsAreAborted) {
  HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
  const DOCINFOW info = Document(u"one");
  ASSERT_GT(StartDocW(dc, &info), 0);
  // Aborting closes the document but not the context, which starts a second one below.
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);  // nothing open any more
  const DOCINFOW second = Document(u"two");
  ASSERT_GT(StartDocW(dc, &second), 0);
  EXPECT_EQ(StartDocW(dc, &second), SP_ERROR);  // one document at a time
  // "two" is still open here; deleting its context aborts it. The refused StartDocW before it
  // added no third job.
  EXPECT_TRUE(DeleteDC(dc));
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].document, u"one");
  EXPECT_EQ(jobs[0].state, "aborted");
  EXPECT_EQ(jobs[1].document, u"two");
  EXPECT_EQ(jobs[1].state, "aborted");
  EXPECT_GT(jobs[1].id, jobs[0].id);
}

TEST_F(GdiPrinting, UnknownPrintersContextsAndMissingArgumentsFail) {
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, u"", nullptr, nullptr), nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateDCW(nullptr, u"Other", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  HDC other_case = CreateDCW(nullptr, u"fax", nullptr, nullptr);  // names ignore case
  ASSERT_NE(other_case, nullptr);
  const DOCINFOW document = Document(u"x");
  ASSERT_GT(StartDocW(other_case, &document), 0);
  EXPECT_TRUE(DeleteDC(other_case));
  ASSERT_EQ(PrintedJobs().size(), 1u);
  EXPECT_EQ(PrintedJobs()[0].printer, u"Fax");  // the printer's own name
  // A non-null address that CreateDCW never returned, so a check for null alone would not catch
  // it.
  HDC bogus = reinterpret_cast<HDC>(&machine_);
  const DOCINFOW info = Document(u"x");
  SetLastError(0);
  EXPECT_EQ(StartDocW(bogus, &info), SP_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ExtEscape(bogus, PASSTHROUGH, 0, nullptr, 0, nullptr), SP_ERROR);
  EXPECT_FALSE(DeleteDC(bogus));
  HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
  EXPECT_EQ(StartDocW(dc, nullptr), SP_ERROR);
  EXPECT_EQ(ExtEscape(dc, PASSTHROUGH, 1, "a", 0, nullptr), SP_ERROR);  // no document
  EXPECT_TRUE(DeleteDC(dc));
  // The first call ended the handle's life, so the second must find it unknown.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(PrintedJobs().size(), 1u);
}

// In the "EndDoc" row the context and the job are made and the escape is recorded; ending fails,
// the test aborts, and the state is "aborted" with one escape.
struct FailureCase {
  const char* function;
  bool context_made;
  bool job_recorded;
  const char* final_state;  // after the document is ended, or aborted when ending fails
  std::size_t escapes;
};

// GoogleTest finds this by argument lookup and shows the function's name for a failing case
// instead of raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.function; }

class GdiFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GdiFailures, MachineSettingMakesOneCallFail) {
  const FailureCase& c = GetParam();
  ScopedMachine machine(Failing({c.function}));
  faxapi::testing::AddFaxPrinter(u"Fax");
  HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
  ASSERT_EQ(dc != nullptr, c.context_made);
  if (!dc) return;
  const DOCINFOW info = Document(u"doc");
  const bool started = StartDocW(dc, &info) > 0;
  EXPECT_EQ(started, c.job_recorded);
  if (started) {
    // The answer is left unchecked because one row makes this call fail; the number of recorded
    // escapes, 0 or 1, shows the outcome.
    ExtEscape(dc, PASSTHROUGH, 2, "ab", 0, nullptr);
    if (EndDoc(dc) <= 0) {
      EXPECT_GT(AbortDoc(dc), 0);
    }
  }
  DeleteDC(dc);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), c.job_recorded ? 1u : 0u);
  if (jobs.empty()) return;
  EXPECT_EQ(jobs[0].state, c.final_state);
  EXPECT_EQ(jobs[0].escapes.size(), c.escapes);
}

// "none" matches no call and shows that the same steps succeed without an injected failure. The
// names become parts of test names, so they must be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Calls, GdiFailures,
                         ::testing::Values(FailureCase{"CreateDCW", false, false, "", 0},
                                           FailureCase{"StartDocW", true, false, "", 0},
                                           FailureCase{"ExtEscape", true, true, "ended", 0},
                                           FailureCase{"EndDoc", true, true, "aborted", 1},
                                           FailureCase{"none", true, true, "ended", 1}),
                         [](const auto& info) { return std::string(info.param.function); });

TEST_F(GdiPrinting, ProcessesPrintingAtOnceGetTheirOwnJobs) {
  constexpr int kChildren = 6;
  const auto results = faxapi::testing::RunInChildren(kChildren, [](int index) {
    for (int n = 0; n < 5; ++n) {
      HDC dc = CreateDCW(nullptr, u"Fax", nullptr, nullptr);
      // One digit tells the children apart, which works for up to ten. The string must live until
      // StartDocW has read it through info.
      const std::u16string name = u"job" + std::u16string(1, u'0' + index);
      const DOCINFOW info = Document(name.c_str());
      if (StartDocW(dc, &info) <= 0 || EndDoc(dc) <= 0 || !DeleteDC(dc)) return 1;
    }
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(kChildren, 0));
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 5u * kChildren);
  std::set<int> ids;
  for (const auto& job : jobs) {
    ids.insert(job.id);
    EXPECT_EQ(job.state, "ended");
  }
  // Six children with five jobs each make 30 jobs; two processes taking the same number would make
  // the set smaller.
  EXPECT_EQ(ids.size(), jobs.size());
}

}  // namespace
}  // namespace winapi_internal
