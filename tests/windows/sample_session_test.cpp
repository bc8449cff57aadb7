// faxapi.dll on Wine's spooler with the sample driver as real DLLs: a whole session on a printer
// that faxapi-setup's library installs, and the records it leaves under the common
// application-data folder.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <optional>
#include <string>

#include "api/exports/sample_job.h"
#include "sample_setup.h"

namespace faxapi::testing {
namespace {

namespace setup = faxapi::setup;

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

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
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string("faxapi ") + test->name();
    printer_.assign(name.begin(), name.end());
    try {
      setup::InstallSamplePrinter(printer_, port_);
    } catch (const std::exception& error) {
      FAIL() << error.what();
    }
    handle_ = IfxOpenEx(Narrow(printer_).c_str());
    ASSERT_NE(handle_, nullptr);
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

  std::wstring port_ = L"FILE:";
  std::wstring printer_;
  IFXHANDLE handle_ = nullptr;
};

TEST_F(WineSampleSession, ALockedJobCarriesTheSameItemsAsOnTheStandIn) {
  const std::vector<std::string> failed = SetSampleJob(handle_);
  EXPECT_TRUE(failed.empty()) << failed.front();
  ASSERT_EQ(IfxLock(handle_), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items) << "no readable " << Narrow(RecordPath(L"api_forced_setting"));
  for (const std::string& difference : SampleJobDifferences(*items)) ADD_FAILURE() << difference;
  // The lock record lies beside it; unlocking removes both.
  EXPECT_TRUE(setup::ReadWholeFile(RecordPath(L"api_lock")));
  EXPECT_EQ(IfxUnlock(handle_), 0);
  EXPECT_FALSE(setup::ReadWholeFile(RecordPath(L"api_lock")));
}

}  // namespace
}  // namespace faxapi::testing
