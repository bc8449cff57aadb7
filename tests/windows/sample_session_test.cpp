// faxapi.dll on Wine's spooler with the sample driver as real DLLs: a whole session on a printer
// that faxapi-setup's library installs, and the records it leaves under the common
// application-data folder.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/msvc_order_expectations.h"
#include "api/exports/sample_job.h"
#include "sample_setup.h"

namespace faxapi::testing {
namespace {

namespace setup = faxapi::setup;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A file of the prefix's temporary folder, named for the test.
std::wstring TempPath(const std::string& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"faxapi-" + std::wstring(name.begin(), name.end());
}

std::optional<Json::Value> ParseJson(const std::string& text) {
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
  return root;
}

// A sample fax printer of its own per test, on port; a session on it.
class WineSampleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = std::string("faxapi ") + TestName();
    printer_.assign(name.begin(), name.end());
  }
  void TearDown() override {
    if (handle_) {
      IfxForcedUnlock(handle_);
      IfxClose(handle_);
    }
    try {
      setup::RemovePrinter(printer_);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }

  static std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The printer on port, and a session on it.
  void Open(const std::wstring& port = L"FILE:") {
    try {
      setup::InstallSamplePrinter(printer_, port);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    handle_ = IfxOpenEx(Narrow(printer_).c_str());
    ASSERT_NE(handle_, nullptr);
  }

  // A record file of the printer: the driver's folder, then the printer's directory name.
  std::wstring RecordPath(const wchar_t* name) const {
    return setup::RecordRoot() + L"\\" + setup::kSampleDriverName + L"\\" + printer_ + L"\\" + name;
  }
  std::optional<Json::Value> ForcedSettings() const {
    const auto bytes = setup::ReadWholeFile(RecordPath(L"api_forced_setting"));
    if (!bytes) return std::nullopt;
    const auto text = setup::InflateRecord(*bytes);
    return text ? ParseJson(*text) : std::nullopt;
  }

  std::wstring printer_;
  IFXHANDLE handle_ = nullptr;
};

TEST_F(WineSampleSession, ALockedJobCarriesTheSameItemsAsOnTheStandIn) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::vector<std::string> failed = SetSampleJob(handle_);
  EXPECT_TRUE(failed.empty()) << failed.front();
  ASSERT_EQ(IfxLock(handle_), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items) << "no readable " << Narrow(RecordPath(L"api_forced_setting"));
  for (const std::string& difference : SampleJobDifferences(*items)) ADD_FAILURE() << difference;
  // The lock record lies beside it until the session unlocks.
  EXPECT_TRUE(setup::ReadWholeFile(RecordPath(L"api_lock")));
  EXPECT_EQ(IfxUnlock(handle_), 0);
  EXPECT_FALSE(setup::ReadWholeFile(RecordPath(L"api_lock")));
}

// The plug-in written in C in the settings dialog of a session: it calls every object the session
// hands it in MSVC's slot order and gets the sample driver's answers, as over the stand-in.
TEST_F(WineSampleSession, APluginOfAnotherCompilerFindsTheHostSlotsInMsvcOrder) {
  ASSERT_NO_FATAL_FAILURE(Open());
  wchar_t user[256] = {};
  DWORD size = 256;
  ASSERT_TRUE(GetUserNameW(user, &size));
  const std::filesystem::path folder =
      std::filesystem::path(RecordPath(user)) / "metadata" / "config";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "hookmodules.json")
      << R"({"hookmodules": [{"hookname": "MsvcOrder", "filename": "tolvfxuc.dll",)"
      << R"( "required": true, "support": ["uievent"]}]})";
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);

  // The session keeps the extracted plug-in loaded.
  const HMODULE plugin = GetModuleHandleW(L"tolvfxuc.dll");
  ASSERT_NE(plugin, nullptr);
  const auto get_answers = reinterpret_cast<const MsvcOrderAnswers* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, "GetMsvcOrderAnswers")));
  ASSERT_NE(get_answers, nullptr);
  ExpectSampleDriverAnswers(*get_answers(), printer_, setup::kSampleDriverName);
}

// IfxGetPrinterAddress over real transceive calls to the test port monitor: the standard TCP/IP
// port's configuration reply ("GetConfigInfo", the host address at byte 144), the maker's
// port-monitor client (QSBApi64.DLL asks its port for "QSBGetAddress"), and a port that answers
// neither.
TEST_F(WineSampleSession, ThePrinterAddressComesThroughThePortsMonitor) {
  const struct {
    const char* name;
    setup::TestPortReplies replies;
    int code;
    std::string address;
  } cases[] = {
      {"configuration", {L"192.168.7.20", L"private", L"", L""}, 0, "192.168.7.20"},
      {"client", {L"", L"", L"172.16.0.9", L""}, 0, "172.16.0.9"},
      {"both", {L"192.168.7.21", L"", L"172.16.0.10", L""}, 0, "192.168.7.21"},
      {"none", {}, -1, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring port = L"TOLVA_" + std::wstring(c.name, c.name + std::strlen(c.name));
    try {
      setup::InstallTestPort(port, c.replies);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    if (handle_) IfxClose(handle_);
    handle_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(Open(port));
    char buffer[32] = "untouched";
    EXPECT_EQ(IfxGetPrinterAddress(handle_, buffer, sizeof buffer), c.code);
    EXPECT_EQ(std::string(buffer), c.address);
  }
}

// The notification that ends a multi-job bundle is a print job on the printer's port: mapped to a
// file, the file holds the job, with the document's name as its title and in its pass-through
// data.
TEST_F(WineSampleSession, TheMultiJobNotificationIsPrintedToThePortsFile) {
  // The file as the host sees it: Wine's spooler writes a port's jobs to a host path.
  const std::wstring output = TempPath(TestName() + ".ps");
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) GTEST_SKIP() << "not on Wine: no host path for the port's file";
  char* host = to_unix(output.c_str());
  ASSERT_NE(host, nullptr);
  const std::string host_path = host;
  HeapFree(GetProcessHeap(), 0, host);
  const std::wstring port = L"TOLVA_PRINT";
  try {
    setup::MapPortToFile(port, host_path);
  } catch (const std::exception& error) {
    FAIL() << error.what();
  }
  ASSERT_NO_FATAL_FAILURE(Open(port));

  const struct {
    std::int32_t cancel;
    std::string document;
  } cases[] = {{0, "MultiJob finish notification"}, {1, "MultiJob cancel notification"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    DeleteFileW(output.c_str());
    ASSERT_EQ(IfxStartMultiJob(handle_), 0);
    ASSERT_EQ(IfxLock(handle_), 0);
    ASSERT_EQ(IfxEndMultiJob(handle_, c.cancel), 0);
    EXPECT_EQ(IfxUnlock(handle_), 0);
    const auto bytes = setup::ReadWholeFile(output);
    ASSERT_TRUE(bytes) << "nothing printed to " << host_path;
    const std::string text(bytes->begin(), bytes->end());
    EXPECT_NE(text.find("%%Title: " + c.document), std::string::npos) << text.substr(0, 300);
    // The pass-through data is the name's UTF-16LE units. Wine's PostScript driver takes the first
    // 16 bits of pass-through data as its byte count, as Windows documents the escape's input,
    // so the units from the second one on are in the file.
    std::string units;
    for (const char unit : c.document.substr(1)) units += {unit, '\0'};
    EXPECT_NE(text.find(units), std::string::npos);
  }
}

}  // namespace
}  // namespace faxapi::testing
