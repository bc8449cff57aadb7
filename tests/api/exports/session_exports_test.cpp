// Every session export refuses a handle that is not a live session before anything else.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "support/child_processes.h"
#include "support/printers.h"
#include "support/test_machine.h"

namespace {

// The handle record as a client could forge it: magic, session id, object.
struct ForgedHandle {
  std::int32_t magic;
  std::int32_t session_id;
  void* object;
};
static_assert(sizeof(ForgedHandle) == 16);

constexpr std::int32_t kMagic = 55923;

struct SessionExport {
  const char* name;
  std::function<std::int32_t(IFXHANDLE)> call;  // with arguments that are invalid as well
};

const SessionExport kSessionExports[] = {
    {"IfxClose", [](IFXHANDLE h) { return IfxClose(h); }},
    {"IfxLock", [](IFXHANDLE h) { return IfxLock(h); }},
    {"IfxUnlock", [](IFXHANDLE h) { return IfxUnlock(h); }},
    {"IfxForcedUnlock", [](IFXHANDLE h) { return IfxForcedUnlock(h); }},
    {"IfxStartMultiJob", [](IFXHANDLE h) { return IfxStartMultiJob(h); }},
    {"IfxEndMultiJob", [](IFXHANDLE h) { return IfxEndMultiJob(h, 1); }},
    {"IfxShowFAXUI", [](IFXHANDLE h) { return IfxShowFAXUI(h); }},
    {"IfxGetPrinterAddress", [](IFXHANDLE h) { return IfxGetPrinterAddress(h, nullptr, 0); }},
    {"IfxGetTrackID", [](IFXHANDLE h) { return IfxGetTrackID(h, nullptr, 0); }},
    {"IfxCoverPage", [](IFXHANDLE h) { return IfxCoverPage(h, 4, 0); }},
    {"IfxCoverPageFrom", [](IFXHANDLE h) { return IfxCoverPageFrom(h, nullptr); }},
    {"IfxCoverPageMessage", [](IFXHANDLE h) { return IfxCoverPageMessage(h, nullptr); }},
    {"IfxCoverPageTo", [](IFXHANDLE h) { return IfxCoverPageTo(h, nullptr); }},
    {"IfxSpecifyCoverPage", [](IFXHANDLE h) { return IfxSpecifyCoverPage(h, nullptr); }},
    {"IfxDocumentBox", [](IFXHANDLE h) { return IfxDocumentBox(h, nullptr); }},
    {"IfxDuplicate", [](IFXHANDLE h) { return IfxDuplicate(h, 0); }},
    {"IfxSaveAsFile", [](IFXHANDLE h) { return IfxSaveAsFile(h, 0, nullptr, 0); }},
    {"IfxMailNotification", [](IFXHANDLE h) { return IfxMailNotification(h, 0, nullptr); }},
    {"IfxLineType", [](IFXHANDLE h) { return IfxLineType(h, 3); }},
    {"IfxSender", [](IFXHANDLE h) { return IfxSender(h, 1, nullptr); }},
    {"IfxSenderIndiv", [](IFXHANDLE h) { return IfxSenderIndiv(h, nullptr, nullptr); }},
    {"IfxSetSenderInfo", [](IFXHANDLE h) { return IfxSetSenderInfo(h, nullptr, nullptr); }},
    {"IfxStartTime", [](IFXHANDLE h) { return IfxStartTime(h, 1, 2360); }},
    {"IfxTTI", [](IFXHANDLE h) { return IfxTTI(h, 0); }},
    {"IfxUserCode", [](IFXHANDLE h) { return IfxUserCode(h, nullptr); }},
    {"IfxUserID", [](IFXHANDLE h) { return IfxUserID(h, nullptr); }},
};

IFXHANDLE AsHandle(ForgedHandle& record) { return reinterpret_cast<IFXHANDLE>(&record); }

TEST(HandleCheck, RefuseANullHandle) {
  for (const auto& e : kSessionExports) EXPECT_EQ(e.call(nullptr), 1) << e.name;
}

TEST(HandleCheck, RefuseAHandleWithoutObject) {
  for (const auto& e : kSessionExports) {
    ForgedHandle record{kMagic, 1, nullptr};
    EXPECT_EQ(e.call(AsHandle(record)), 1) << e.name;
  }
}

TEST(HandleCheck, RefuseAWrongMagicWithoutTouchingTheObject) {
  // A zeroed object: any call into it would jump to a null function.
  alignas(16) static unsigned char object[256] = {};
  for (const std::int32_t magic : {0, kMagic - 1, kMagic + 1, -kMagic, kMagic << 16}) {
    for (const auto& e : kSessionExports) {
      ForgedHandle record{magic, 1, object};
      EXPECT_EQ(e.call(AsHandle(record)), 1) << e.name << " with magic " << magic;
    }
  }
}

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    faxapi::testing::AddFaxPrinter(WT("Fax"), WT("TELDOC"));
    faxapi::testing::AddFaxPrinter(WT("Other"), WT("PCL"));
  }
  faxapi::testing::TestMachine machine;
};

TEST_F(Sessions, OpenOnlyOnAPrinterOfTheDriver) {
  EXPECT_EQ(IfxOpenEx(nullptr), nullptr);
  EXPECT_EQ(IfxOpenEx(""), nullptr);
  EXPECT_EQ(IfxOpenEx("Other"), nullptr);
  EXPECT_EQ(IfxOpenEx("No such printer"), nullptr);
}

TEST_F(Sessions, AHandleIsTheSixteenByteRecordUntilClosed) {
  const DWORD before = GetTickCount();
  IFXHANDLE handle = IfxOpenEx("Fax");
  const DWORD after = GetTickCount();
  ASSERT_NE(handle, nullptr);
  ForgedHandle record;
  std::memcpy(&record, handle, sizeof record);
  EXPECT_EQ(record.magic, kMagic);
  EXPECT_GE(static_cast<DWORD>(record.session_id), before);
  EXPECT_LE(static_cast<DWORD>(record.session_id), after);
  EXPECT_NE(record.object, nullptr);

  EXPECT_EQ(IfxClose(handle), 0);
  EXPECT_EQ(IfxClose(handle), 1);
  EXPECT_EQ(IfxLock(handle), 1);
}

// Until the session's components exist, every session operation without them fails as on an
// unexpected error, and each export answers that through its own row of the return-code table.
TEST_F(Sessions, OperationsThatFailAnswerThroughTheirExport) {
  IFXHANDLE h = IfxOpenEx("Fax");
  ASSERT_NE(h, nullptr);
  char buffer[32];
  const struct {
    const char* name;
    std::int32_t code;
    std::int32_t expected;
  } cases[] = {
      {"IfxLock", IfxLock(h), 12},
      {"IfxShowFAXUI", IfxShowFAXUI(h), -1},
      {"IfxGetPrinterAddress", IfxGetPrinterAddress(h, buffer, sizeof buffer), -1},
      {"IfxGetTrackID", IfxGetTrackID(h, buffer, sizeof buffer), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
  EXPECT_EQ(IfxClose(h), 0);
}

// Pointers that are no record IfxOpenEx handed out, each answered 1 by every session export
// before anything is read through it: copies of a live record, forged records with the magic
// and a stray object, and stray addresses. Answers how many calls answered otherwise.
int AcceptedStrayHandles(IFXHANDLE live) {
  alignas(16) static unsigned char zeroed_object[256] = {};
  ForgedHandle copy;
  std::memcpy(&copy, live, sizeof copy);
  ForgedHandle forged_zeroed{kMagic, 1, zeroed_object};
  ForgedHandle forged_stray{kMagic, 1, reinterpret_cast<void*>(std::uintptr_t{8})};
  unsigned char noise[32];
  std::memset(noise, 0xA5, sizeof noise);
  const struct {
    const char* name;
    IFXHANDLE handle;
  } strays[] = {
      {"a copy of a live record", AsHandle(copy)},
      {"the magic and a zeroed object", AsHandle(forged_zeroed)},
      {"the magic and a stray object", AsHandle(forged_stray)},
      {"inside a live record", reinterpret_cast<IFXHANDLE>(reinterpret_cast<char*>(live) + 8)},
      {"bytes of noise", reinterpret_cast<IFXHANDLE>(noise)},
      {"an unmapped address", reinterpret_cast<IFXHANDLE>(std::uintptr_t{8})},
  };
  int accepted = 0;
  for (const auto& stray : strays) {
    for (const auto& e : kSessionExports) {
      const std::int32_t code = e.call(stray.handle);
      if (code != 1) {
        ++accepted;
        ADD_FAILURE() << e.name << " with " << stray.name << " answered " << code;
      }
    }
  }
  return accepted;
}

// On the thread that loaded the library and on any other, in a child so that a fault shows as
// a failure instead of ending the tests.
TEST_F(Sessions, OnlyTheRecordsHandedOutAreHandlesOnEveryThread) {
  IFXHANDLE live = IfxOpenEx("Fax");
  ASSERT_NE(live, nullptr);
  const int exit_code = faxapi::testing::WaitChild(faxapi::testing::StartChild([live] {
    int failures = AcceptedStrayHandles(live) == 0 ? 0 : 1;
    std::thread([&] { failures |= AcceptedStrayHandles(live) == 0 ? 0 : 2; }).join();
    return failures;
  }));
  EXPECT_EQ(exit_code, 0) << "1: on the loading thread, 2: on another thread, above 128: a fault";
  EXPECT_EQ(IfxClose(live), 0);
}

// A client that copies the record and closes through the copy leaves its session open behind
// the record that it was given.
TEST_F(Sessions, ClosingThroughACopyLeavesTheSessionOpen) {
  IFXHANDLE live = IfxOpenEx("Fax");
  ASSERT_NE(live, nullptr);
  ForgedHandle copy;
  std::memcpy(&copy, live, sizeof copy);
  EXPECT_EQ(IfxClose(AsHandle(copy)), 1);
  EXPECT_EQ(IfxLock(live), 12);  // the session's own answer, as before the copy was made
  EXPECT_EQ(IfxClose(live), 0);
  EXPECT_EQ(IfxClose(AsHandle(copy)), 1);
}

// The library's entry point installed the fault translator on the thread that loaded it: a
// stray record pointer there ends as the export's fixed code instead of a crash.
TEST_F(Sessions, FaultsOnTheLoadingThreadEndAsTheFixedCode) {
#if defined(__clang__)
  GTEST_SKIP() << "clang does not implement -fnon-call-exceptions: a fault at an instruction "
                  "that is not a call cannot unwind into the export's handler";
#endif
  IFXHANDLE live = IfxOpenEx("Fax");
  ASSERT_NE(live, nullptr);
  const int exit_code = faxapi::testing::WaitChild(faxapi::testing::StartChild([live] {
    const auto* stray = reinterpret_cast<const IfxDestinationRecord*>(std::uintptr_t{8});
    const IfxDestinationNameRecord names{};
    return IfxSenderIndiv(live, stray, &names) == 2 ? 0 : 1;
  }));
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(IfxClose(live), 0);
}

}  // namespace
