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

std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; *text; ++text) narrow += static_cast<char>(*text);
  return narrow;
}

class PrinterHandleTest : public ::testing::Test {
 protected:
  // A printer on the fax driver with the directory-service printer name when one is given.
  void AddConnection(const std::u16string& name, const std::u16string& server,
                     const std::u16string& share, const std::optional<std::u16string>& ds_name) {
    spooler::Printer printer;
    printer.name = name;
    printer.server = server;
    printer.share = share;
    printer.driver = testing::kFaxDriverName;
    InstallPrinter(printer);
    if (ds_name) SetPrinterText(name, u"printerName", *ds_name, u"dsspooler");
  }

  ScopedMachine machine_;
};

TEST_F(PrinterHandleTest, CreateNeedsANameOfAPrinterThatOpens) {
  AddFaxPrinter(u"Fax");
  EXPECT_EQ(PrinterHandle::Create(nullptr), nullptr);
  EXPECT_EQ(PrinterHandle::Create(u""), nullptr);
  EXPECT_EQ(PrinterHandle::Create(u"Other"), nullptr);
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(u"FAX"));
  ASSERT_NE(printer, nullptr);
  EXPECT_NE(printer->GetHandle(), nullptr);
  EXPECT_EQ(printer->GetAccessMode(), 0);
  EXPECT_FALSE(printer->HasFullAccess());
}

TEST_F(PrinterHandleTest, ClosesItsHandleWhenDestroyed) {
  AddFaxPrinter(u"Fax");
  auto* printer = PrinterHandle::Create(u"Fax");
  ASSERT_NE(printer, nullptr);
  const HANDLE handle = printer->GetHandle();
  delete printer;
  EXPECT_FALSE(ClosePrinter(handle));
}

// The names of every kind of printer: given, printer, full and server-qualified.
TEST_F(PrinterHandleTest, NamesOfEveryKind) {
  AddFaxPrinter(u"Local Fax");
  AddConnection(u"\\\\srv\\Share", u"\\\\srv", u"Share", u"Fax Printer");
  AddConnection(u"\\\\srv2\\Share", u"\\\\srv2", u"Share", std::nullopt);
  AddConnection(u"Remote Fax", u"\\\\host", u"Fax2", u"Ignored");  // not named server\share
  AddConnection(u"\\\\CSR|host\\queue", u"\\\\CSR|host", u"", u"Fax Printer");
  AddConnection(u"\\\\CSR|none\\queue", u"\\\\CSR|none", u"", std::nullopt);
  AddConnection(u"\\\\CSR|short\\queue", u"\\\\ab", u"", u"P");  // server shorter than the prefix
  AddConnection(u"\\\\CSR|nosrv\\queue", u"", u"", u"P");

  struct Case {
    std::u16string given;
    std::u16string printer;
    std::u16string full;
    std::u16string server_qualified;
  };
  const Case cases[] = {
      {u"local fax", u"Local Fax", u"Local Fax", u"Local Fax"},
      {u"\\\\SRV\\share", u"\\\\srv\\Share", u"\\\\srv\\Share", u"\\\\srv\\Fax Printer"},
      {u"\\\\srv2\\Share", u"\\\\srv2\\Share", u"\\\\srv2\\Share", u"\\\\srv2\\Share"},
      {u"\\\\host\\Fax2", u"Remote Fax", u"Remote Fax", u"Remote Fax"},
      {u"\\\\CSR|host\\queue", u"\\\\CSR|host\\queue", u"\\\\host\\Fax Printer",
       u"\\\\CSR|host\\queue"},
      {u"\\\\CSR|none\\queue", u"\\\\CSR|none\\queue", u"", u"\\\\CSR|none\\queue"},
      {u"\\\\CSR|short\\queue", u"\\\\CSR|short\\queue", u"\\\\\\\\ab\\P", u"\\\\CSR|short\\queue"},
      {u"\\\\CSR|nosrv\\queue", u"\\\\CSR|nosrv\\queue", u"", u"\\\\CSR|nosrv\\queue"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.given.c_str()));
    std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(c.given.c_str()));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(std::u16string(printer->GetGivenName()), c.given);
    EXPECT_EQ(std::u16string(printer->GetPrinterName()), c.printer);
    EXPECT_EQ(std::u16string(printer->GetFullName()), c.full);
    EXPECT_EQ(std::u16string(printer->GetServerQualifiedName()), c.server_qualified);
    EXPECT_EQ(std::u16string(printer->GetDriverName()), testing::kFaxDriverName);
  }
}

TEST_F(PrinterHandleTest, DirectoryServiceNamesAreReadWithinTheirBuffers) {
  // 1024 bytes without a terminator fill the fixed buffer exactly; a longer value does not fit.
  AddConnection(u"\\\\CSR|a\\q", u"\\\\CSR|a", u"", std::nullopt);
  testing::SetPrinterBytes(u"\\\\CSR|a\\q", u"printerName", REG_SZ,
                           std::vector<std::uint8_t>(1024, 'A'), u"dsspooler");
  AddConnection(u"\\\\CSR|b\\q", u"\\\\CSR|b", u"", std::u16string(512, u'B'));
  // A sized value of an odd length without a terminator.
  AddConnection(u"\\\\srv\\S", u"\\\\srv", u"S", std::nullopt);
  testing::SetPrinterBytes(u"\\\\srv\\S", u"printerName", REG_BINARY, {'P', 0, 'Q', 0, 'R'},
                           u"dsspooler");

  std::unique_ptr<PrinterHandle> filled(PrinterHandle::Create(u"\\\\CSR|a\\q"));
  EXPECT_EQ(std::u16string(filled->GetFullName()), u"\\\\a\\" + std::u16string(512, u'\u4141'));
  std::unique_ptr<PrinterHandle> longer(PrinterHandle::Create(u"\\\\CSR|b\\q"));
  EXPECT_EQ(std::u16string(longer->GetFullName()), u"");
  std::unique_ptr<PrinterHandle> odd(PrinterHandle::Create(u"\\\\srv\\S"));
  EXPECT_EQ(std::u16string(odd->GetServerQualifiedName()), u"\\\\srv\\PQ");
}

TEST_F(PrinterHandleTest, NamesAreReadOnceAndAttachingIsIgnored) {
  AddConnection(u"\\\\srv\\Share", u"\\\\srv", u"Share", u"First");
  AddFaxPrinter(u"Other");
  std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(u"\\\\srv\\Share"));
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(std::u16string(printer->GetServerQualifiedName()), u"\\\\srv\\First");
  SetPrinterText(u"\\\\srv\\Share", u"printerName", u"Second", u"dsspooler");
  EXPECT_EQ(std::u16string(printer->GetServerQualifiedName()), u"\\\\srv\\First");

  std::unique_ptr<PrinterHandle> other(PrinterHandle::Create(u"Other"));
  const HANDLE own = printer->GetHandle();
  printer->AttachHandle(other->GetHandle());
  EXPECT_EQ(printer->GetHandle(), own);
  EXPECT_EQ(std::u16string(printer->GetPrinterName()), u"\\\\srv\\Share");
}

TEST_F(PrinterHandleTest, AMissingDriverGivesAnEmptyDriverName) {
  spooler::Printer printer;
  printer.name = u"Orphan";
  printer.driver = u"Not Installed";
  InstallPrinter(printer);
  std::unique_ptr<PrinterHandle> handle(PrinterHandle::Create(u"Orphan"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(std::u16string(handle->GetDriverName()), u"");
  EXPECT_EQ(std::u16string(handle->GetPrinterName()), u"Orphan");
}

}  // namespace
}  // namespace faxapi
