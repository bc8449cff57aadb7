// IfxGetTrackID on the sample printer: the track ID that the driver's track-ID module makes, the
// client's buffer, the settings item "trackid" in the locked record, and the refusals.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/sample_records.h"
#include "support/sample_capsdb.h"
#include "support/sample_driver.h"
#include "support/sample_trackid.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::kSamplePrinter;

constexpr std::size_t kSampleTrackIDLength = 20;

class TrackID : public faxapi::testing::SampleSession {
 protected:
  // A track ID through a buffer that fits it; empty when the export fails.
  static std::string Get(IFXHANDLE handle) {
    char buffer[64];
    return IfxGetTrackID(handle, buffer, sizeof buffer) == 0 ? std::string(buffer) : "";
  }
};

// The buffer takes the text only with its terminator; the zero fill supplies it.
TEST_F(TrackID, TheBufferMustHoldTheTerminatorToo) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(IfxGetTrackID(handle_, buffer, kSampleTrackIDLength), -1);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));

  EXPECT_EQ(IfxGetTrackID(handle_, buffer, kSampleTrackIDLength + 1), 0);
  EXPECT_EQ(std::strlen(buffer), kSampleTrackIDLength);
  EXPECT_EQ(std::string(buffer + kSampleTrackIDLength + 1, sizeof buffer - 21),
            std::string(sizeof buffer - 21, 'x'));  // nothing beyond the given size

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(IfxGetTrackID(handle_, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer + kSampleTrackIDLength, sizeof buffer - kSampleTrackIDLength),
            std::string(sizeof buffer - kSampleTrackIDLength, '\0'));

  EXPECT_EQ(IfxGetTrackID(handle_, nullptr, sizeof buffer), 2);
  EXPECT_EQ(IfxGetTrackID(handle_, buffer, 0), 2);
}

// Each call asks the module anew; the lock stores the last track ID with the job.
TEST_F(TrackID, TheLockCarriesTheLastTrackID) {
  const std::string first = Get(handle_);
  const std::string second = Get(handle_);
  ASSERT_EQ(first.size(), kSampleTrackIDLength);
  ASSERT_EQ(second.size(), kSampleTrackIDLength);
  EXPECT_NE(first, second);
  EXPECT_FALSE(faxapi::testing::TrackIDModuleLoaded());

  ASSERT_EQ(IfxLock(handle_), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)["trackid"].asString(), second);
}

// Without a track ID the export fails and the session stays usable; the module is looked for
// again at the next call.
TEST_F(TrackID, FailsWithoutATrackIDFromTheModule) {
  for (const char* variant :
       {"tolvfxti_refuse.dll", "tolvfxti_empty.dll", "tolvfxti_no_entry.dll", ""}) {
    SCOPED_TRACE(variant);
    if (*variant) {
      faxapi::testing::InstallTrackIDVariant(variant);
    } else {
      faxapi::testing::RemoveTrackIDModule();
    }
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(IfxGetTrackID(handle_, buffer, sizeof buffer), -1);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    EXPECT_FALSE(faxapi::testing::TrackIDModuleLoaded());
  }
  ASSERT_EQ(IfxLock(handle_), 0);
  const auto items = ForcedSettings();
  ASSERT_TRUE(items);
  EXPECT_FALSE(items->isMember("trackid"));
  ASSERT_EQ(IfxUnlock(handle_), 0);

  faxapi::testing::InstallTrackIDVariant("tolvfxti.dll");
  EXPECT_EQ(Get(handle_).size(), kSampleTrackIDLength);
}

// A module that fills the whole area gives its 21 bytes, whatever length it claims; they are text
// of the system code page.
TEST_F(TrackID, AFullAreaGivesTwentyOneCharacters) {
  faxapi::testing::InstallTrackIDVariant("tolvfxti_overlong.dll");
  EXPECT_EQ(Get(handle_), std::string(21, '\xE9'));
  ASSERT_EQ(IfxLock(handle_), 0);
  std::string e_acute_utf8;
  for (int i = 0; i < 21; ++i) e_acute_utf8 += "\xC3\xA9";
  EXPECT_EQ((*ForcedSettings())["trackid"].asString(), e_acute_utf8);
}

// A track ID that the settings item refuses is not handed out.
TEST_F(TrackID, ATrackIDTheItemRefusesIsNotHandedOut) {
  Json::Value description = faxapi::testing::ShippedCapsDBDescription();
  description["models"]["TOLVA FX-3000"]["items"]["trackid"]["max"] = 8;
  faxapi::testing::InstallCapsDBDescription(description);
  IFXHANDLE h = IfxOpenEx(kSamplePrinter);  // reads the new description
  ASSERT_NE(h, nullptr);
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(IfxGetTrackID(h, buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
  EXPECT_EQ(IfxClose(h), 0);
}

// While "api_lock" exists the export refuses, once the session has looked at the records.
TEST_F(TrackID, RefusedWhileLocked) {
  ASSERT_EQ(IfxLock(handle_), 0);
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(IfxGetTrackID(handle_, buffer, sizeof buffer), -1);
  EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));

  IFXHANDLE other = IfxOpenEx(kSamplePrinter);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Get(other).size(), kSampleTrackIDLength);  // has not looked at the records yet
  EXPECT_EQ(IfxStartMultiJob(other), 10);              // now it has
  EXPECT_EQ(IfxGetTrackID(other, buffer, sizeof buffer), -1);

  ASSERT_EQ(IfxUnlock(handle_), 0);
  EXPECT_EQ(Get(handle_).size(), kSampleTrackIDLength);
  EXPECT_EQ(Get(other).size(), kSampleTrackIDLength);
  EXPECT_EQ(IfxClose(other), 0);
}

}  // namespace
