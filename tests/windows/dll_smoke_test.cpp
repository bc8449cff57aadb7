// faxapi.dll on Wine: the exports without a session, and a session on a printer of Wine's
// spooler, opened and closed.
#include <faxapi.h>
#include <gtest/gtest.h>

#include "wine_printer.h"

namespace faxapi::testing {
namespace {

TEST(DllSmoke, StatusAnswersTheVersion) {
  int16_t first = 0;
  int16_t second = -1;
  IfxAPIStatus(&first, &second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 0);
}

TEST(DllSmoke, TellsAFaxPrinterFromOthers) {
  const WinePrinter fax(L"faxapi smoke fax");
  ASSERT_TRUE(fax.error().empty()) << std::string(fax.error().begin(), fax.error().end());
  const WinePrinter other(L"faxapi smoke other", L"PCL");
  ASSERT_TRUE(other.error().empty());
  EXPECT_EQ(IfxCheckPrinterDriver(fax.narrow_name().c_str()), 1);
  EXPECT_EQ(IfxCheckMailNotification(fax.narrow_name().c_str()), 1);
  EXPECT_EQ(IfxCheckPrinterDriver(other.narrow_name().c_str()), 0);
  EXPECT_EQ(IfxCheckPrinterDriver("no such printer"), 0);
  EXPECT_EQ(IfxCheckPrinterDriver(nullptr), 0);
}

TEST(DllSmoke, OpensAndClosesASession) {
  const WinePrinter fax(L"faxapi smoke session");
  ASSERT_TRUE(fax.error().empty()) << std::string(fax.error().begin(), fax.error().end());
  const IFXHANDLE handle = IfxOpenEx(fax.narrow_name().c_str());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(IfxClose(handle), 0);

  const WinePrinter other(L"faxapi smoke not fax", L"PCL");
  EXPECT_EQ(IfxOpenEx(other.narrow_name().c_str()), nullptr);
  EXPECT_EQ(IfxOpenEx("no such printer"), nullptr);
}

TEST(DllSmoke, BadHandlesAnswerOne) {
  EXPECT_EQ(IfxClose(nullptr), 1);
  EXPECT_EQ(IfxLock(nullptr), 1);
  EXPECT_EQ(IfxUnlock(nullptr), 1);
  EXPECT_EQ(IfxStartMultiJob(nullptr), 1);
  char buffer[64] = {};
  EXPECT_EQ(IfxGetTrackID(nullptr, buffer, sizeof buffer), 1);
  // Records without a session's magic, and with it but without an object.
  struct Record {
    int32_t magic;
    int32_t session_id;
    void* object;
  };
  Record other_magic = {12345, 0, &other_magic};
  Record no_object = {55923, 0, nullptr};
  for (Record* record : {&other_magic, &no_object}) {
    EXPECT_EQ(IfxLock(reinterpret_cast<IFXHANDLE>(record)), 1) << record->magic;
    EXPECT_EQ(IfxClose(reinterpret_cast<IFXHANDLE>(record)), 1) << record->magic;
  }
}

}  // namespace
}  // namespace faxapi::testing
