#include "capabilities/capsdb_callbacks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "capabilities/dummy_capsdb.h"
#include "capabilities/lang_db.h"
#include "capabilities/metadata.h"
#include "core/module_lock.h"
#include "core/printer_handle.h"
#include "spooler_store.h"
#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace c = capsdb_callbacks;
using testing::PrinterValue;
using testing::SetPrinterText;

constexpr WCHAR kPrinter[] = WT("Fax");

// A context over a printer on the port "IP_10.0.0.5" with the given attributes.
class CapsDBCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { MakePrinter(PRINTER_ATTRIBUTE_LOCAL); }

  void MakePrinter(std::uint32_t attributes) {
    testing::AddFaxPrinter(WT("Unused"));  // installs the driver
    winapi_internal::spooler::Printer printer;
    printer.name = kPrinter;
    printer.driver = testing::kFaxDriverName;
    printer.port = WT("IP_10.0.0.5");
    printer.attributes = attributes;
    testing::InstallPrinter(printer);
    printer_.reset(PrinterHandle::Create(kPrinter));
    ASSERT_TRUE(printer_);
    context_.printer = printer_.get();
    context_.lock = &lock_;
    context_.options = &options_;
  }

  WString Take(WCHAR* text) {
    const WString copy = text ? text : WT("(null)");
    c::FreeText(text);
    return copy;
  }

  testing::ScopedMachine machine_;
  ModuleLock lock_;
  MetaDataOptions options_{MetaDataOptions::kSessionFlags};
  std::unique_ptr<PrinterHandle> printer_;
  CapsDBCallbackContext context_;
};

TEST_F(CapsDBCallbacks, ReadValueChoosesTheScopeByTheName) {
  SetPrinterText(kPrinter, WT("common_scope::PDL"), WT("TELDOC"));
  SetPrinterText(kPrinter, WT("capsdb_scope::copies"), WT("3"));
  std::vector<BYTE> buffer(32, 0xEE);
  DWORD needed = 0;
  EXPECT_EQ(c::ReadValue(&context_, WT("common_scope::PDL"), buffer.data(), 32, &needed), 1);
  EXPECT_EQ(needed, 14u);
  EXPECT_EQ(WString(reinterpret_cast<const WCHAR*>(buffer.data())), WT("TELDOC"));
  // Only the part after the last ":" names the value.
  EXPECT_EQ(c::ReadValue(&context_, WT("x:common_scope::a:PDL"), buffer.data(), 32, &needed), 1);
  EXPECT_EQ(c::ReadValue(&context_, WT("copies"), buffer.data(), 32, &needed), 1);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(c::ReadValue(&context_, WT("PDL"), buffer.data(), 32, &needed), 0);  // capsdb_scope

  // Too small: the size needed is still reported.
  needed = 0;
  EXPECT_EQ(c::ReadValue(&context_, WT("common_scope::PDL"), buffer.data(), 4, &needed), 0);
  EXPECT_EQ(needed, 14u);
}

TEST_F(CapsDBCallbacks, ReadValueRefusesMissingArgumentsAndNegativeSizes) {
  SetPrinterText(kPrinter, WT("capsdb_scope::copies"), WT("3"));
  std::vector<BYTE> buffer(32);
  DWORD needed = 77;
  EXPECT_EQ(c::ReadValue(nullptr, WT("copies"), buffer.data(), 32, &needed), 0);
  EXPECT_EQ(c::ReadValue(&context_, nullptr, buffer.data(), 32, &needed), 0);
  EXPECT_EQ(c::ReadValue(&context_, WT("copies"), buffer.data(), 32, nullptr), 0);
  EXPECT_EQ(c::ReadValue(&context_, WT("copies"), buffer.data(), -1, &needed), 0);
  EXPECT_EQ(needed, 77u);
}

TEST_F(CapsDBCallbacks, WriteValueStoresBinaryDataInTheModulesScope) {
  const BYTE data[] = {1, 2, 3};
  EXPECT_EQ(c::WriteValue(&context_, WT("state"), data, 3), 1);
  const auto stored = PrinterValue(kPrinter, WT("capsdb_scope::state"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, static_cast<std::uint32_t>(REG_BINARY));
  EXPECT_EQ(stored->bytes, (std::vector<std::uint8_t>{1, 2, 3}));

  EXPECT_EQ(c::WriteValue(&context_, WT("other"), data, 0), 0);
  EXPECT_EQ(c::WriteValue(&context_, WT("other"), data, -3), 0);
  EXPECT_EQ(c::WriteValue(&context_, WT("other"), nullptr, 3), 0);
  EXPECT_EQ(c::WriteValue(&context_, nullptr, data, 3), 0);
  EXPECT_EQ(c::WriteValue(nullptr, WT("other"), data, 3), 0);
  EXPECT_FALSE(PrinterValue(kPrinter, WT("capsdb_scope::other")));
}

TEST_F(CapsDBCallbacks, RecordsPointAtTheContext) {
  const CDB_DataAccess_S data = MakeDataAccess(&context_);
  EXPECT_EQ(data.context, &context_);
  EXPECT_EQ(data.ReadValue, &c::ReadValue);
  EXPECT_EQ(data.WriteValue, nullptr);  // not opened with full access
  const CDB_PrinterInfoAccess_S info = MakePrinterInfoAccess(&context_);
  EXPECT_EQ(info.context, &context_);
  EXPECT_EQ(info.reserved, nullptr);
  EXPECT_EQ(info.FreeText, &c::FreeText);
  EXPECT_EQ(info.GetLanguageListText, &c::GetLanguageListText);
}

// The community comes from the configuration of the printer's standard TCP/IP port.
TEST_F(CapsDBCallbacks, SnmpCommunityOfThePrintersPort) {
  ASSERT_EQ(testing::RunMachineTool({"add-port", machine_.folder().string(), "IP_10.0.0.5",
                                     "--tcp-host", "10.0.0.5", "--snmp-community", "fax-net"}),
            0);
  EXPECT_EQ(Take(c::GetSnmpCommunity(&context_)), WT("fax-net"));
}

TEST_F(CapsDBCallbacks, PrinterNamesAreFreshCopies) {
  EXPECT_EQ(Take(c::GetPrinterName(&context_)), kPrinter);
  EXPECT_EQ(Take(c::GetDriverName(&context_)), testing::kFaxDriverName);
  EXPECT_EQ(Take(c::GetSnmpCommunity(&context_)), WT("public"));
  EXPECT_EQ(c::GetPrinterName(nullptr), nullptr);
  EXPECT_EQ(c::GetDriverName(nullptr), nullptr);
  EXPECT_EQ(c::GetSnmpCommunity(nullptr), nullptr);
}

TEST_F(CapsDBCallbacks, PortInformationOnlyWithItsOption) {
  options_.flags = MetaDataOptions::kSessionFlags & ~MetaDataOptions::kPortInformation;
  EXPECT_EQ(c::IsNotRawOnly(&context_), 0);
  EXPECT_EQ(c::IsNotDirect(&context_), 0);
  EXPECT_EQ(c::GetPortName(&context_), nullptr);
  options_.flags = MetaDataOptions::kSessionFlags;
  EXPECT_EQ(c::IsNotRawOnly(&context_), 1);
  EXPECT_EQ(c::IsNotDirect(&context_), 1);
  EXPECT_EQ(Take(c::GetPortName(&context_)), WT("IP_10.0.0.5"));
  EXPECT_EQ(c::IsNotRawOnly(nullptr), 0);
  EXPECT_EQ(c::GetPortName(nullptr), nullptr);
}

class CapsDBCallbacksRawDirect : public CapsDBCallbacks {
 protected:
  void SetUp() override { MakePrinter(PRINTER_ATTRIBUTE_LOCAL | 0x1000 | 0x2); }
};

TEST_F(CapsDBCallbacksRawDirect, AttributeBitsAnswerZero) {
  EXPECT_EQ(c::IsNotRawOnly(&context_), 0);
  EXPECT_EQ(c::IsNotDirect(&context_), 0);
  EXPECT_EQ(Take(c::GetPortName(&context_)), WT("IP_10.0.0.5"));
}

TEST_F(CapsDBCallbacks, ConnectionKindByFlags) {
  for (const auto& [flags, kind] : std::vector<std::pair<std::int32_t, INT>>{
           {46, 1}, {0x140, 0}, {0x40, 0}, {0x100, 2}, {0, 1}}) {
    options_.flags = flags;
    EXPECT_EQ(c::GetConnectionKind(&context_), kind) << flags;
  }
  context_.options = nullptr;
  EXPECT_EQ(c::GetConnectionKind(&context_), 1);
  EXPECT_EQ(c::GetConnectionKind(nullptr), 1);
}

TEST_F(CapsDBCallbacks, HostDatabasesOnlyWithTheirOption) {
  const auto filled = reinterpret_cast<void*>(0x1);
  CDB_HostDatabases_S out{filled, reinterpret_cast<LangDB*>(0x2), reinterpret_cast<PaperDB*>(0x3)};
  options_.flags = MetaDataOptions::kSessionFlags & ~MetaDataOptions::kHostDatabases;
  c::GetHostDatabases(&context_, WT("MODEL"), nullptr, &out);
  EXPECT_EQ(out.wording, reinterpret_cast<LangDB*>(0x2));
  EXPECT_EQ(out.paper, reinterpret_cast<PaperDB*>(0x3));
  EXPECT_EQ(context_.dummy, nullptr);

  options_.flags = MetaDataOptions::kSessionFlags;
  c::GetHostDatabases(&context_, nullptr, nullptr, &out);  // no model: nothing written
  EXPECT_EQ(out.paper, reinterpret_cast<PaperDB*>(0x3));
  c::GetHostDatabases(&context_, WT("MODEL"), nullptr, &out);
  EXPECT_EQ(out.reserved, filled);  // never written
  // The module's wording database and the paper database.
  ASSERT_TRUE(out.wording);
  EXPECT_EQ(out.wording, context_.wording);
  ASSERT_NE(out.paper, nullptr);
  EXPECT_EQ(out.paper, context_.paper);
  ASSERT_TRUE(context_.dummy);
  EXPECT_EQ(WString(context_.dummy->GetModelName()), WT("MODEL"));
}

TEST_F(CapsDBCallbacks, WithoutContextOrModelEveryWordingIsTheStaticEmptyText) {
  const WCHAR* text = c::GetWordingText(nullptr, WT("key"), nullptr, WT("MODEL"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, WT('\0'));
  EXPECT_EQ(c::GetWordingText(&context_, WT("key"), WT("x"), nullptr), text);
  EXPECT_EQ(c::GetLanguageListText(nullptr, nullptr), text);
  EXPECT_EQ(c::GetLanguageListText(&context_, nullptr), text);
  c::RebuildModelWording(nullptr, nullptr);
  EXPECT_EQ(context_.wording, nullptr);
  EXPECT_EQ(context_.dummy, nullptr);
}

TEST_F(CapsDBCallbacks, TheWordingDatabaseIsMadeOnceOverTheFirstModel) {
  // The printer's driver has no metadata archive: the database answers empty texts.
  EXPECT_EQ(WString(c::GetWordingText(&context_, WT("pdl"), WT("duplex"), WT("MODEL"))), WT(""));
  LangDB* const wording = context_.wording;
  ASSERT_TRUE(wording);
  ASSERT_TRUE(context_.dummy);
  EXPECT_EQ(WString(context_.dummy->GetModelName()), WT("MODEL"));
  EXPECT_EQ(WString(c::GetLanguageListText(&context_, WT("OTHER"))), WT(""));
  c::RebuildModelWording(&context_, WT("OTHER"));
  EXPECT_EQ(context_.wording, wording);
  EXPECT_EQ(WString(context_.dummy->GetModelName()), WT("MODEL"));
  context_.DestroyWordingDatabase();
  EXPECT_EQ(context_.wording, nullptr);
  ASSERT_TRUE(context_.dummy);  // the dummy stays for the next wording database
}

// The module's value reader as the module hands it over.
struct ValueReader {
  static WCHAR* Get(void* context, const WCHAR* name) {
    auto* reader = static_cast<ValueReader*>(context);
    ++reader->gets;
    const WString value = WString(name) + WT("=1");
    WCHAR* text = new WCHAR[value.size() + 1]();
    std::copy(value.begin(), value.end(), text);
    return text;
  }
  static void Free(WCHAR* text) {
    ++frees;
    delete[] text;
  }
  int gets = 0;
  static inline int frees = 0;
};

TEST_F(CapsDBCallbacks, PaperDatabaseRequestsHandTheReaderToTheDummy) {
  ValueReader reader;
  CapsValueAccess access{&reader, &ValueReader::Get, &ValueReader::Free, nullptr, nullptr};
  PaperDB* paper = c::GetPaperDatabase(&context_, WT("FIRST"), &access);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(c::GetPaperDatabase(nullptr, WT("FIRST"), &access), nullptr);
  EXPECT_EQ(c::GetPaperDatabase(&context_, nullptr, &access), nullptr);
  ASSERT_TRUE(context_.dummy);
  DummyCapsDB* dummy = context_.dummy;
  EXPECT_EQ(c::GetPaperDatabase(&context_, WT("SECOND"), nullptr), paper);  // the first one
  EXPECT_EQ(context_.dummy, dummy);  // made once, with the first model
  EXPECT_EQ(WString(dummy->GetModelName()), WT("FIRST"));
  WCHAR* value = dummy->GetItemCurrentValue(WT("displaylanguage"));
  ASSERT_TRUE(value);
  EXPECT_EQ(WString(value), WT("displaylanguage=1"));
  dummy->ReleaseStream(value);
  EXPECT_EQ(reader.gets, 1);
  EXPECT_EQ(ValueReader::frees, 1);
  context_.Reset();
  EXPECT_EQ(context_.dummy, nullptr);
  EXPECT_EQ(context_.printer, nullptr);
}

TEST(DummyCapsDB, NeedsAModel) {
  EXPECT_EQ(DummyCapsDB::Create(nullptr), nullptr);
  EXPECT_EQ(DummyCapsDB::Create(WT("")), nullptr);
}

TEST(DummyCapsDB, ReadsOnlyThroughAWholeValueReader) {
  std::unique_ptr<DummyCapsDB> dummy(DummyCapsDB::Create(WT("MODEL")));
  ASSERT_TRUE(dummy);
  // Before any reader is handed over, no item has a value.
  EXPECT_EQ(dummy->GetItemCurrentValue(WT("displaylanguage")), nullptr);
  ValueReader reader;
  CapsValueAccess without_free{&reader, &ValueReader::Get, nullptr, nullptr, nullptr};
  dummy->SetValueAccess(&without_free);
  EXPECT_EQ(dummy->GetItemCurrentValue(WT("displaylanguage")), nullptr);
  CapsValueAccess access{&reader, &ValueReader::Get, &ValueReader::Free, nullptr, nullptr};
  dummy->SetValueAccess(&access);
  dummy->SetValueAccess(nullptr);  // changes nothing
  const int frees = ValueReader::frees;
  WCHAR* value = dummy->GetItemCurrentValue(WT("copies"));
  EXPECT_EQ(WString(value), WT("copies=1"));
  dummy->ReleaseStream(value);
  dummy->ReleaseStream(nullptr);
  EXPECT_EQ(ValueReader::frees, frees + 1);

  EXPECT_EQ(WString(dummy->GetModelName()), WT("MODEL"));
  EXPECT_EQ(dummy->GetFeatureNameList(), nullptr);
  EXPECT_EQ(dummy->GetItem(WT("copies")), nullptr);
  EXPECT_FALSE(dummy->SetItemCurrentValue(WT("copies"), WT("2"), 0));
  EXPECT_FALSE(dummy->Reconnect(WT("OTHER")));
  EXPECT_EQ(dummy->DoUpdateNow(true), CDB_UPDATE_FAILED);
}

}  // namespace
}  // namespace faxapi
