// Whether a printer is one of this fax driver's, asked through the C boundary.
#include <faxapi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/printers.h"
#include "support/test_machine.h"

namespace {
using faxapi::testing::AddFaxPrinter;
using faxapi::testing::TestMachine;

// Registers printers whose language text differs from TELDOC by case, a trailing blank, an extra
// letter or by being absent, then asks about each by name. Both exports must agree on each row,
// and unknown, empty and null names answer 0 like a foreign driver.
TEST(CheckPrinterDriver, OnlyAPageDescriptionLanguageOfExactlyTeldoc) {
  TestMachine machine;
  AddFaxPrinter(WT("Fax"), WT("TELDOC"));
  AddFaxPrinter(WT("Lower"), WT("teldoc"));
  AddFaxPrinter(WT("Blank"), WT("TELDOC "));
  AddFaxPrinter(WT("Longer"), WT("TELDOCX"));
  AddFaxPrinter(WT("None"), nullptr);
  AddFaxPrinter(WT("Caf\u00e9 Fax"), WT("TELDOC"));
  faxapi::testing::SetPrinterText(WT("None"), WT("PDL"), WT("TELDOC"));  // not in common_scope
  // Here the name is right but the text is stored under "dsspooler", which must not count either.
  faxapi::testing::SetPrinterText(WT("None"), WT("common_scope::PDL"), WT("TELDOC"),
                                  WT("dsspooler"));

  struct Case {
    const char* name;
    int32_t expected;
  };
  // "FAX" finds the printer "Fax": case is ignored in the printer's name, though not in its
  // language.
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
