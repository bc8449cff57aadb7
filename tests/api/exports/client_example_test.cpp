// The example client, run as a user would run it on the sample printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "api/exports/sample_records.h"
#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace {

using faxapi::testing::kSamplePrinter;

// The text after the label up to the end of its line (a Windows program's line ends in "\r\n");
// empty when the label is missing.
std::string LineAfter(const std::string& output, const std::string& label) {
  const std::size_t start = output.find(label);
  if (start == std::string::npos) return {};
  const std::size_t begin = start + label.size();
  return output.substr(begin, output.find_first_of("\r\n", begin) - begin);
}

TEST(ClientExample, ShowsTheTrackIdThatTheLockedSettingsCarry) {
  faxapi::testing::TestMachine machine;
  faxapi::testing::InstallSampleDriver();
#ifdef _WIN32
  const auto run = faxapi::testing::RunProgramForOutput(FAXAPI_CLIENT_EXAMPLE,
                                                        {kSamplePrinter, "--keep-locked"});
#else
  // A session that stays locked cannot be closed, so what it holds is never freed: no leak report.
  const char* const sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string options =
      (sanitizer_options ? std::string(sanitizer_options) + ":" : std::string()) + "detect_leaks=0";
  const auto run = faxapi::testing::RunProgramForOutput(
      "env", {"ASAN_OPTIONS=" + options, FAXAPI_CLIENT_EXAMPLE, kSamplePrinter, "--keep-locked"});
#endif
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string track_id = LineAfter(run.output, "track ID: ");
  ASSERT_FALSE(track_id.empty()) << run.output;
  const auto items = faxapi::testing::ForcedSettingItems();
  ASSERT_TRUE(items) << run.output;
  EXPECT_EQ((*items)["trackid"].asString(), track_id);
}

}  // namespace
