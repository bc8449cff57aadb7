// Whether a printer is one of this fax driver's, asked through the C boundary.
#include <faxapi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"
#include "support/scoped_machine.h"

namespace {
using faxapi::testing::AddFaxPrinter;
using faxapi::testing::ScopedMachine;

TEST(CheckPrinterDriver, OnlyAPageDescriptionLanguageOfExactlyTeldoc) {
  ScopedMachine machine;
  AddFaxPrinter(u"Fax", u"TELDOC");
  AddFaxPrinter(u"Lower", u"teldoc");
  AddFaxPrinter(u"Blank", u"TELDOC ");
  AddFaxPrinter(u"Longer", u"TELDOCX");
  AddFaxPrinter(u"None", nullptr);
  AddFaxPrinter(u"Caf\u00e9 Fax", u"TELDOC");
  faxapi::testing::SetPrinterText(u"None", u"PDL", u"TELDOC");  // not in common_scope
  faxapi::testing::SetPrinterText(u"None", u"common_scope::PDL", u"TELDOC", u"dsspooler");

  struct Case {
    const char* name;
    int32_t expected;
  };
  const Case cases[] = {
      {"Fax", 1},     {"FAX", 1},   {"Caf\xE9 Fax", 1},  // the name in code page 1252
      {"Lower", 0},   {"Blank", 0}, {"Longer", 0},      {"None", 0},
      {"Unknown", 0}, {"", 0},      {nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(IfxCheckPrinterDriver(c.name), c.expected);
    EXPECT_EQ(IfxCheckMailNotification(c.name), c.expected);
  }
}

}  // namespace
