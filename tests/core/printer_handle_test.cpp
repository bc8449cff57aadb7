#include "core/printer_handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {
namespace spooler = winapi_internal::spooler;
using testing::AddFaxPrinter;
using testing::InstallPrinter;
using testing::ScopedMachine;
using testing::SetPrinterText;

std::string Narrow(const WCHAR* text) {
  std::string narrow;
  for (; *text; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

class PrinterHandleTest : public ::testing::Test {
 protected:
  // A printer on the fax driver with the directory-service printer name when one is given.
  void AddConnection(const WString& name, const WString& server, const WString& share,
                     const std::optional<WString>& ds_name) {
    spooler::Printer printer;
    printer.name = name;
    printer.server = server;
    printer.share = share;
    printer.driver = testing::kFaxDriverName;
    InstallPrinter(printer);
    if (ds_name) SetPrinterText(name, WT("printerName"), *ds_name, WT("dsspooler"));
  }

  ScopedMachine machine_;
};

TEST_F(PrinterHandleTest, CreateNeedsANameOfAPrinterThatOpens) {
  AddFaxPrinter(WT("Fax"));
  EXPECT_EQ(PrinterHandle::Create(nullptr), nullptr);
  EXPECT_EQ(PrinterHandle::Create(WT("")), nullptr);
  EXPECT_EQ(PrinterHandle::Create(WT("Other")), nullptr);
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("FAX")));
  ASSERT_NE(printer, nullptr);
  EXPECT_NE(printer->GetHandle(), nullptr);
  EXPECT_EQ(printer->GetAccessMode(), 0);
  EXPECT_FALSE(printer->HasFullAccess());
}

TEST_F(PrinterHandleTest, ClosesItsHandleWhenDestroyed) {
  AddFaxPrinter(WT("Fax"));
  auto* printer = PrinterHandle::Create(WT("Fax"));
  ASSERT_NE(printer, nullptr);
  const HANDLE handle = printer->GetHandle();
  delete printer;
  EXPECT_FALSE(ClosePrinter(handle));
}

// The names of every kind of printer: given, printer, full and server-qualified.
TEST_F(PrinterHandleTest, NamesOfEveryKind) {
  AddFaxPrinter(WT("Local Fax"));
  AddConnection(WT("\\\\srv\\Share"), WT("\\\\srv"), WT("Share"), WT("Fax Printer"));
  AddConnection(WT("\\\\srv2\\Share"), WT("\\\\srv2"), WT("Share"), std::nullopt);
  AddConnection(WT("Remote Fax"), WT("\\\\host"), WT("Fax2"),
                WT("Ignored"));  // not named server\share
  AddConnection(WT("\\\\CSR|host\\queue"), WT("\\\\CSR|host"), WT(""), WT("Fax Printer"));
  AddConnection(WT("\\\\CSR|none\\queue"), WT("\\\\CSR|none"), WT(""), std::nullopt);
  AddConnection(WT("\\\\CSR|short\\queue"), WT("\\\\ab"), WT(""),
                WT("P"));  // server shorter than the prefix
  AddConnection(WT("\\\\CSR|nosrv\\queue"), WT(""), WT(""), WT("P"));

  struct Case {
    WString given;
    WString printer;
    WString full;
    WString server_qualified;
  };
  const Case cases[] = {
      {WT("local fax"), WT("Local Fax"), WT("Local Fax"), WT("Local Fax")},
      {WT("\\\\SRV\\share"), WT("\\\\srv\\Share"), WT("\\\\srv\\Share"),
       WT("\\\\srv\\Fax Printer")},
      {WT("\\\\srv2\\Share"), WT("\\\\srv2\\Share"), WT("\\\\srv2\\Share"), WT("\\\\srv2\\Share")},
      {WT("\\\\host\\Fax2"), WT("Remote Fax"), WT("Remote Fax"), WT("Remote Fax")},
      {WT("\\\\CSR|host\\queue"), WT("\\\\CSR|host\\queue"), WT("\\\\host\\Fax Printer"),
       WT("\\\\CSR|host\\queue")},
      {WT("\\\\CSR|none\\queue"), WT("\\\\CSR|none\\queue"), WT(""), WT("\\\\CSR|none\\queue")},
      {WT("\\\\CSR|short\\queue"), WT("\\\\CSR|short\\queue"), WT("\\\\\\\\ab\\P"),
       WT("\\\\CSR|short\\queue")},
      {WT("\\\\CSR|nosrv\\queue"), WT("\\\\CSR|nosrv\\queue"), WT(""), WT("\\\\CSR|nosrv\\queue")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.given.c_str()));
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(c.given.c_str()));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(WString(printer->GetGivenName()), c.given);
    EXPECT_EQ(WString(printer->GetPrinterName()), c.printer);
    EXPECT_EQ(WString(printer->GetFullName()), c.full);
    EXPECT_EQ(WString(printer->GetServerQualifiedName()), c.server_qualified);
    EXPECT_EQ(WString(printer->GetDriverName()), testing::kFaxDriverName);
  }
}

TEST_F(PrinterHandleTest, DirectoryServiceNamesAreReadWithinTheirBuffers) {
  // 1024 bytes without a terminator fill the fixed buffer exactly; a longer value does not fit.
  AddConnection(WT("\\\\CSR|a\\q"), WT("\\\\CSR|a"), WT(""), std::nullopt);
  testing::SetPrinterBytes(WT("\\\\CSR|a\\q"), WT("printerName"), REG_SZ,
                           std::vector<std::uint8_t>(1024, 'A'), WT("dsspooler"));
  AddConnection(WT("\\\\CSR|b\\q"), WT("\\\\CSR|b"), WT(""), WString(512, WT('B')));
  // A sized value of an odd length without a terminator.
  AddConnection(WT("\\\\srv\\S"), WT("\\\\srv"), WT("S"), std::nullopt);
  testing::SetPrinterBytes(WT("\\\\srv\\S"), WT("printerName"), REG_BINARY, {'P', 0, 'Q', 0, 'R'},
                           WT("dsspooler"));

  std::unique_ptr<PrinterHandle> filled(PrinterHandle::Create(WT("\\\\CSR|a\\q")));
  EXPECT_EQ(WString(filled->GetFullName()), WT("\\\\a\\") + WString(512, WT('\u4141')));
  std::unique_ptr<PrinterHandle> longer(PrinterHandle::Create(WT("\\\\CSR|b\\q")));
  EXPECT_EQ(WString(longer->GetFullName()), WT(""));
  std::unique_ptr<PrinterHandle> odd(PrinterHandle::Create(WT("\\\\srv\\S")));
  EXPECT_EQ(WString(odd->GetServerQualifiedName()), WT("\\\\srv\\PQ"));
}

TEST_F(PrinterHandleTest, NamesAreReadOnceAndAttachingIsIgnored) {
  AddConnection(WT("\\\\srv\\Share"), WT("\\\\srv"), WT("Share"), WT("First"));
  AddFaxPrinter(WT("Other"));
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(WT("\\\\srv\\Share")));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(WString(printer->GetServerQualifiedName()), WT("\\\\srv\\First"));
  SetPrinterText(WT("\\\\srv\\Share"), WT("printerName"), WT("Second"), WT("dsspooler"));
  EXPECT_EQ(WString(printer->GetServerQualifiedName()), WT("\\\\srv\\First"));

  std::unique_ptr<PrinterHandle> other(PrinterHandle::Create(WT("Other")));
  const HANDLE own = printer->GetHandle();
  printer->AttachHandle(other->GetHandle());
  EXPECT_EQ(printer->GetHandle(), own);
  EXPECT_EQ(WString(printer->GetPrinterName()), WT("\\\\srv\\Share"));
}

TEST_F(PrinterHandleTest, AMissingDriverGivesAnEmptyDriverName) {
  spooler::Printer printer;
  printer.name = WT("Orphan");
  printer.driver = WT("Not Installed");
  InstallPrinter(printer);
  std::unique_ptr<PrinterHandle> handle(PrinterHandle::Create(WT("Orphan")));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(WString(handle->GetDriverName()), WT(""));
  EXPECT_EQ(WString(handle->GetPrinterName()), WT("Orphan"));
}

}  // namespace
}  // namespace faxapi
