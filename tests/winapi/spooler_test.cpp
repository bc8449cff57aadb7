#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "spooler_store.h"
#include "support/child_processes.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace {
namespace spooler = winapi_internal::spooler;
using faxapi::testing::AddFaxPrinter;
using faxapi::testing::InstallPrinter;
using faxapi::testing::ScopedMachine;
using faxapi::testing::SetPrinterText;

// The record layouts of the 64-bit platform.
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56);
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);
static_assert(offsetof(PRINTER_INFO_2W, AveragePPM) == 132);
static_assert(sizeof(PRINTER_INFO_5W) == 32);
static_assert(offsetof(PRINTER_INFO_5W, Attributes) == 16);
static_assert(sizeof(DRIVER_INFO_2W) == 48);
static_assert(offsetof(DRIVER_INFO_2W, pName) == 8);
static_assert(offsetof(DRIVER_INFO_2W, pConfigFile) == 40);

std::u16string Text(LPCWSTR text) { return text ? std::u16string(text) : u"(null)"; }

// A device mode of the sizes given, its bytes numbered.
std::vector<BYTE> DeviceMode(WORD size, WORD extra) {
  std::vector<BYTE> bytes(size + extra);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  std::memcpy(bytes.data() + offsetof(DEVMODEW, dmSize), &size, sizeof size);
  std::memcpy(bytes.data() + offsetof(DEVMODEW, dmDriverExtra), &extra, sizeof extra);
  return bytes;
}
std::vector<BYTE> Extended(std::vector<BYTE> bytes, std::size_t more) {
  bytes.resize(bytes.size() + more, 0xEE);
  return bytes;
}
std::vector<BYTE> Truncated(std::vector<BYTE> bytes, std::size_t fewer) {
  bytes.resize(bytes.size() - fewer);
  return bytes;
}

class Printer {
 public:
  explicit Printer(std::u16string name) : name_(std::move(name)) {
    opened_ = OpenPrinterW(name_.data(), &handle_, nullptr) == TRUE;
  }
  ~Printer() {
    if (opened_) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  bool opened() const { return opened_; }
  HANDLE handle() const { return handle_; }

 private:
  std::u16string name_;
  HANDLE handle_ = nullptr;
  bool opened_ = false;
};

// GetPrinterW or GetPrinterDriverW at the exact size they ask for.
template <typename Call>
std::vector<BYTE> ReadInformation(Call call) {
  DWORD needed = 0;
  EXPECT_FALSE(call(nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  DWORD short_needed = 0;
  EXPECT_FALSE(call(block.data(), needed - 1, &short_needed));
  EXPECT_EQ(short_needed, needed);
  DWORD again = 0;
  EXPECT_TRUE(call(block.data(), needed, &again));
  EXPECT_EQ(again, needed);
  return block;
}

std::vector<BYTE> ReadPrinter(HANDLE handle, DWORD level) {
  return ReadInformation([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(handle, level, buffer, size, needed);
  });
}

// Every string of a record lies inside its block.
void ExpectInside(const std::vector<BYTE>& block, LPCWSTR text) {
  if (!text) return;
  const auto* begin = reinterpret_cast<const BYTE*>(text);
  ASSERT_GE(begin, block.data());
  const std::size_t bytes = (std::u16string_view(text).size() + 1) * sizeof(WCHAR);
  ASSERT_LE(begin + bytes, block.data() + block.size());
}

class SpoolerTest : public ::testing::Test {
 protected:
  ScopedMachine machine_;
};

TEST_F(SpoolerTest, OpensPrintersByNameWithoutCaseAndConnectionsByServerAndShare) {
  AddFaxPrinter(u"Fax One");
  spooler::Printer connection;
  connection.name = u"\\\\srv\\FaxShare";
  connection.server = u"\\\\srv";
  connection.share = u"FaxShare";
  connection.driver = faxapi::testing::kFaxDriverName;
  InstallPrinter(connection);
  spooler::Printer remote;  // a connection listed under another name than server\share
  remote.name = u"Remote Fax";
  remote.server = u"\\\\host";
  remote.share = u"Fax2";
  InstallPrinter(remote);

  struct Case {
    std::u16string name;
    bool opens;
  };
  const Case cases[] = {{u"Fax One", true},        {u"FAX ONE", true}, {u"\\\\SRV\\faxshare", true},
                        {u"\\\\host\\Fax2", true}, {u"Fax", false},    {u"", false},
                        {u"\\\\srv\\Other", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    Printer printer(c.name);
    EXPECT_EQ(printer.opened(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    }
  }
  HANDLE handle = reinterpret_cast<HANDLE>(1);
  EXPECT_FALSE(OpenPrinterW(nullptr, &handle, nullptr));
  EXPECT_EQ(handle, nullptr);
}

TEST_F(SpoolerTest, LongNamesWithManyEscapedCharactersAreKeptApart) {
  const std::u16string first = u"\\\\server\\" + std::u16string(200, u'|') + u"1";
  const std::u16string second = u"\\\\server\\" + std::u16string(200, u'|') + u"2";
  AddFaxPrinter(first);
  AddFaxPrinter(second, u"OTHER");
  EXPECT_EQ(spooler::ListPrinters().size(), 2u);
  EXPECT_EQ(faxapi::testing::PrinterValue(first, u"common_scope::PDL")->bytes,
            spooler::TextBytes(u"TELDOC"));
  EXPECT_EQ(faxapi::testing::PrinterValue(second, u"common_scope::PDL")->bytes,
            spooler::TextBytes(u"OTHER"));
  EXPECT_TRUE(Printer(second).opened());
}

TEST_F(SpoolerTest, ClosingTwiceFails) {
  AddFaxPrinter(u"Fax");
  std::u16string name = u"Fax";
  HANDLE handle = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &handle, nullptr));
  EXPECT_TRUE(ClosePrinter(handle));
  EXPECT_FALSE(ClosePrinter(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(handle, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SpoolerTest, Level2PacksTheStringsAndTheDeviceModeIntoTheBuffer) {
  spooler::Printer record;
  record.name = u"\\\\CSR|host\\Fax";
  record.server = u"\\\\CSR|host";
  record.share = u"FaxShare";
  record.port = u"IP_10.0.0.5";
  record.driver = u"Tolva Fax";
  record.attributes = 0x250;
  record.device_mode = DeviceMode(72, 5);
  InstallPrinter(record);
  Printer printer(record.name);
  ASSERT_TRUE(printer.opened());
  const std::vector<BYTE> block = ReadPrinter(printer.handle(), 2);
  PRINTER_INFO_2W info;
  std::memcpy(&info, block.data(), sizeof info);
  EXPECT_EQ(Text(info.pServerName), record.server);
  EXPECT_EQ(Text(info.pPrinterName), record.name);
  EXPECT_EQ(Text(info.pShareName), record.share);
  EXPECT_EQ(Text(info.pPortName), record.port);
  EXPECT_EQ(Text(info.pDriverName), record.driver);
  EXPECT_EQ(info.Attributes, 0x250u);
  for (LPCWSTR text : {info.pServerName, info.pPrinterName, info.pShareName, info.pPortName,
                       info.pDriverName, info.pComment, info.pLocation, info.pSepFile,
                       info.pPrintProcessor, info.pDatatype, info.pParameters}) {
    ExpectInside(block, text);
  }
  ASSERT_NE(info.pDevMode, nullptr);
  const auto* device_mode = reinterpret_cast<const BYTE*>(info.pDevMode);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(device_mode) % 8, 0u);
  ASSERT_LE(device_mode + 77, block.data() + block.size());
  EXPECT_EQ(std::vector<BYTE>(device_mode, device_mode + 77), record.device_mode);
}

// The spooler keeps a device mode of the sizes it states: one whose sizes exceed its bytes is
// not handed out, and bytes beyond its sizes are not part of it.
TEST_F(SpoolerTest, Level2HandsOutTheDeviceModeOfItsOwnSizes) {
  const struct {
    std::vector<BYTE> stored;
    std::size_t handed_out;  // 0: none
  } cases[] = {
      {DeviceMode(72, 5), 77},
      {DeviceMode(220, 4620), 4840},
      {Extended(DeviceMode(220, 100), 9), 320},
      {Truncated(DeviceMode(220, 4620), 3), 0},
      {DeviceMode(60, 20), 0},
      {std::vector<BYTE>(71, 0), 0},
  };
  int number = 0;
  for (const auto& c : cases) {
    spooler::Printer record;
    record.name = u"Fax" + std::u16string(1, static_cast<char16_t>(u'0' + number++));
    record.driver = u"Tolva Fax";
    record.port = u"FILE:";
    record.device_mode = c.stored;
    InstallPrinter(record);
    Printer printer(record.name);
    ASSERT_TRUE(printer.opened());
    const std::vector<BYTE> block = ReadPrinter(printer.handle(), 2);
    PRINTER_INFO_2W info;
    std::memcpy(&info, block.data(), sizeof info);
    SCOPED_TRACE(c.stored.size());
    if (c.handed_out == 0) {
      EXPECT_EQ(info.pDevMode, nullptr);
      continue;
    }
    ASSERT_NE(info.pDevMode, nullptr);
    const auto* device_mode = reinterpret_cast<const BYTE*>(info.pDevMode);
    ASSERT_LE(device_mode + c.handed_out, block.data() + block.size());
    EXPECT_TRUE(std::equal(device_mode, device_mode + c.handed_out, c.stored.begin()));
  }
}

TEST_F(SpoolerTest, LocalPrinterHasNoServerShareOrDeviceModeAndLevel5HasItsPort) {
  AddFaxPrinter(u"Fax");
  Printer printer(u"Fax");
  const std::vector<BYTE> block = ReadPrinter(printer.handle(), 2);
  PRINTER_INFO_2W info;
  std::memcpy(&info, block.data(), sizeof info);
  EXPECT_EQ(info.pServerName, nullptr);
  EXPECT_EQ(info.pShareName, nullptr);
  EXPECT_EQ(info.pDevMode, nullptr);
  EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_LOCAL);

  const std::vector<BYTE> level5 = ReadPrinter(printer.handle(), 5);
  PRINTER_INFO_5W info5;
  std::memcpy(&info5, level5.data(), sizeof info5);
  EXPECT_EQ(Text(info5.pPrinterName), u"Fax");
  EXPECT_EQ(Text(info5.pPortName), u"FILE:");
  EXPECT_EQ(info5.Attributes, PRINTER_ATTRIBUTE_LOCAL);

  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(printer.handle(), 4, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

TEST_F(SpoolerTest, DriverInformationLevel2) {
  spooler::Driver driver;
  driver.name = u"Tolva Fax";
  driver.config_file = u"C:\\drivers\\cfg.dll";
  driver.driver_path = u"C:\\drivers\\gr.dll";
  ASSERT_TRUE(spooler::AddDriver(driver));
  spooler::Printer record;
  record.name = u"Fax";
  record.driver = u"TOLVA FAX";
  InstallPrinter(record);
  record.name = u"Orphan";
  record.driver = u"Missing Driver";
  InstallPrinter(record);

  Printer printer(u"Fax");
  const std::vector<BYTE> block = ReadInformation([&](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(printer.handle(), nullptr, 2, buffer, size, needed);
  });
  DRIVER_INFO_2W info;
  std::memcpy(&info, block.data(), sizeof info);
  EXPECT_EQ(info.cVersion, 3u);
  EXPECT_EQ(Text(info.pName), u"Tolva Fax");
  EXPECT_EQ(Text(info.pEnvironment), u"Windows x64");
  EXPECT_EQ(Text(info.pConfigFile), driver.config_file);
  EXPECT_EQ(Text(info.pDriverPath), driver.driver_path);
  EXPECT_EQ(info.pDataFile, nullptr);
  ExpectInside(block, info.pConfigFile);

  DWORD needed = 0;
  std::u16string other = u"Windows NT x86";
  EXPECT_FALSE(GetPrinterDriverW(printer.handle(), other.data(), 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
  Printer orphan(u"Orphan");
  EXPECT_FALSE(GetPrinterDriverW(orphan.handle(), nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(SpoolerTest, PrinterDataSizeQueryReadAndMissingValues) {
  AddFaxPrinter(u"Fax");
  Printer printer(u"Fax");
  std::u16string name = u"COMMON_SCOPE::pdl";  // value names compare without case
  DWORD type = 0;
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer.handle(), name.data(), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(needed, 14u);
  EXPECT_EQ(type, REG_SZ);
  std::vector<BYTE> data(needed);
  EXPECT_EQ(GetPrinterDataW(printer.handle(), name.data(), &type, data.data(), needed - 1, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_EQ(GetPrinterDataW(printer.handle(), name.data(), &type, data.data(), needed, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data())), u"TELDOC");

  // The keyless calls address "PrinterDriverData".
  EXPECT_EQ(GetPrinterDataExW(printer.handle(), u"printerdriverdata", name.c_str(), &type,
                              data.data(), needed, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetPrinterDataExW(printer.handle(), u"dsspooler", name.c_str(), &type, data.data(),
                              needed, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  std::u16string missing = u"common_scope::Missing";
  EXPECT_EQ(GetPrinterDataW(printer.handle(), missing.data(), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SpoolerTest, PrinterDataWritesReplaceKeepCaseAndDelete) {
  AddFaxPrinter(u"Fax", nullptr);
  Printer printer(u"Fax");
  std::u16string name = u"ui_scope::Device_Settings";
  BYTE first[] = {1, 2, 3};
  BYTE second[] = {9};
  EXPECT_EQ(SetPrinterDataW(printer.handle(), name.data(), REG_BINARY, first, 3),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(SetPrinterDataExW(printer.handle(), u"PRINTERDRIVERDATA", u"UI_SCOPE::device_settings",
                              REG_DWORD, second, 1),
            static_cast<DWORD>(ERROR_SUCCESS));
  const auto value = faxapi::testing::PrinterValue(u"Fax", name);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->key, u"PrinterDriverData");
  EXPECT_EQ(value->name, name);
  EXPECT_EQ(value->type, REG_DWORD);
  EXPECT_EQ(value->bytes, std::vector<std::uint8_t>{9});

  // A value of no bytes exists and answers its size 0.
  EXPECT_EQ(SetPrinterDataExW(printer.handle(), u"dsspooler", u"empty", REG_BINARY, nullptr, 0),
            static_cast<DWORD>(ERROR_SUCCESS));
  DWORD needed = 1;
  DWORD type = 0;
  EXPECT_EQ(GetPrinterDataExW(printer.handle(), u"dsspooler", u"empty", &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(needed, 0u);

  EXPECT_EQ(DeletePrinterDataExW(printer.handle(), u"PrinterDriverData", name.c_str()),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(DeletePrinterDataExW(printer.handle(), u"PrinterDriverData", name.c_str()),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetPrinterDataW(printer.handle(), name.data(), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SetPrinterDataW(printer.handle(), name.data(), REG_BINARY, nullptr, 3),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SpoolerTest, TransceiveRepliesComeFromThePortsData) {
  spooler::Port port;
  port.name = u"IP_10.0.0.5";
  port.replies[u"GetConfigInfo"] = {1, 2, 3, 4};
  ASSERT_TRUE(spooler::AddPort(port));
  AddFaxPrinter(u"Fax");

  for (std::u16string name : {u",XcvPort IP_10.0.0.5", u"\\\\srv\\,XcvPort ip_10.0.0.5"}) {
    Printer xcv(name);
    ASSERT_TRUE(xcv.opened());
    BYTE reply[8] = {};
    DWORD needed = 0;
    DWORD status = 99;
    EXPECT_TRUE(XcvDataW(xcv.handle(), u"GetConfigInfo", nullptr, 0, reply, 8, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(needed, 4u);
    EXPECT_EQ(std::vector<BYTE>(reply, reply + 5), (std::vector<BYTE>{1, 2, 3, 4, 0}));
    // The monitor's own answers come back in the status, the call itself succeeding.
    status = 99;
    EXPECT_TRUE(XcvDataW(xcv.handle(), u"GetConfigInfo", nullptr, 0, reply, 3, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(needed, 4u);
    status = 99;
    EXPECT_TRUE(XcvDataW(xcv.handle(), u"DeviceID", nullptr, 0, reply, 8, &needed, &status));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    DWORD size = 0;
    EXPECT_FALSE(GetPrinterW(xcv.handle(), 2, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_FALSE(Printer(u",XcvPort FILE:").opened());
  for (std::u16string name : {u"\\\\\\srv\\,XcvPort IP_10.0.0.5", u"\\\\srv,XcvPort IP_10.0.0.5",
                              u"srv\\,XcvPort IP_10.0.0.5", u"\\\\a\\b\\,XcvPort IP_10.0.0.5"}) {
    EXPECT_FALSE(Printer(name).opened());
  }
  Printer fax(u"Fax");
  BYTE reply[8];
  DWORD needed = 0;
  DWORD status = 0;
  EXPECT_FALSE(XcvDataW(fax.handle(), u"GetConfigInfo", nullptr, 0, reply, 8, &needed, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A value changed after the printer's file had long been the same is read at once, whether
// another process wrote it through the spooler or the file was rewritten in place.
TEST_F(SpoolerTest, AChangeOfALongUnchangedPrinterIsReadAtOnce) {
  AddFaxPrinter(u"Fax");
  const std::u16string name = u"capsdb_scope::n";
  faxapi::testing::SetPrinterDword(u"Fax", name, 0);
  const auto file = machine_.folder() / "spooler" / "printers" / "FAX.json";
  const auto hex = [](DWORD value) {
    char text[9];
    std::snprintf(text, sizeof text, "%02x000000", static_cast<unsigned>(value));
    return std::string(text);
  };
  struct Writer {
    const char* how;
    std::function<void(DWORD)> write;
  };
  const Writer writers[] = {
      {"another process",
       [&](DWORD value) {
         faxapi::testing::RunInChildren(1, [&](int) {
           faxapi::testing::SetPrinterDword(u"Fax", name, value);
           return 0;
         });
       }},
      {"in place",
       [&](DWORD value) {
         std::ifstream in(file, std::ios::binary);
         std::string text((std::istreambuf_iterator<char>(in)), {});
         const auto at = text.find(hex(value - 1));
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 8, hex(value));
         std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << text;
       }},
  };
  DWORD value = 0;
  for (const Writer& writer : writers) {
    // Long enough for the file's times alone to tell that its content is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(faxapi::testing::PrinterValue(u"Fax", name)->bytes, spooler::DwordBytes(value));
    writer.write(++value);
    EXPECT_EQ(faxapi::testing::PrinterValue(u"Fax", name)->bytes, spooler::DwordBytes(value))
        << writer.how;
  }
}

TEST_F(SpoolerTest, ConcurrentWritersOfOnePrinterLoseNoValue) {
  AddFaxPrinter(u"Fax");
  constexpr int kWriters = 6;
  constexpr int kValues = 15;
  const auto codes = faxapi::testing::RunInChildren(kWriters, [](int writer) {
    Printer printer(u"Fax");
    if (!printer.opened()) return 1;
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "capsdb_scope::w" + std::to_string(writer) + "_" + std::to_string(i);
      std::u16string wide(name.begin(), name.end());
      DWORD value = static_cast<DWORD>(writer * 1000 + i);
      if (SetPrinterDataExW(printer.handle(), u"PrinterDriverData", wide.c_str(), REG_DWORD,
                            reinterpret_cast<LPBYTE>(&value), 4) != ERROR_SUCCESS) {
        return 2;
      }
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kWriters, 0));
  const auto values = spooler::ListPrinterValues(u"Fax");
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kWriters * kValues + 1));
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValues; ++i) {
      const std::string name = "capsdb_scope::w" + std::to_string(writer) + "_" + std::to_string(i);
      const auto value =
          faxapi::testing::PrinterValue(u"Fax", std::u16string(name.begin(), name.end()));
      ASSERT_TRUE(value) << name;
      EXPECT_EQ(value->bytes, spooler::DwordBytes(writer * 1000 + i));
    }
  }
}

}  // namespace
