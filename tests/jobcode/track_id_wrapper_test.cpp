#include "jobcode/track_id_wrapper.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/sample_driver.h"
#include "support/sample_trackid.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using testing::InstallTrackIDVariant;
using testing::TrackIDModuleLoaded;

// The sample module's form: "YYMMDDhhmmss-" and seven Crockford base-32 digits.
bool IsSampleTrackID(const std::string& text) {
  if (text.size() != 20 || text[12] != '-') return false;
  for (std::size_t i = 0; i < 12; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return text.find_first_not_of("0123456789ABCDEFGHJKMNPQRSTVWXYZ", 13) == std::string::npos;
}

// The sample driver installed, with its configuration module loaded as a session loads it.
class TrackIDWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::InstallSampleDriver();
    config_module_ = LoadLibraryW(testing::kSampleConfigModule);
    ASSERT_NE(config_module_, nullptr);
  }
  void TearDown() override {
    if (config_module_) FreeLibrary(config_module_);
  }

  std::unique_ptr<TrackIDWrapper> NewWrapper() const {
    return std::unique_ptr<TrackIDWrapper>(TrackIDWrapper::Create(config_module_));
  }
  // Replaces the ini file beside the configuration module.
  void WriteIni(const std::string& text) const {
    std::ofstream(machine_.drive_c() / "Windows/System32/spool/drivers/x64/3/tolvfxcl.ini",
                  std::ios::trunc)
        << text;
  }

  testing::ScopedMachine machine_;
  HMODULE config_module_ = nullptr;
};

TEST_F(TrackIDWrapperTest, NoWrapperWithoutAModule) {
  EXPECT_EQ(TrackIDWrapper::Create(nullptr), nullptr);
}

// The module is loaded for the call only; the answer is kept, so the same wrapper answers again
// without the module, and a new wrapper asks the module for a new track ID.
TEST_F(TrackIDWrapperTest, AsksTheModuleOnceAndKeepsTheAnswer) {
  const auto wrapper = NewWrapper();
  ASSERT_TRUE(wrapper);
  const char* made = wrapper->GetTrackID();
  ASSERT_NE(made, nullptr);
  const std::string first = made;
  EXPECT_TRUE(IsSampleTrackID(first)) << first;
  EXPECT_FALSE(TrackIDModuleLoaded());

  const auto other = NewWrapper();
  ASSERT_NE(other->GetTrackID(), nullptr);
  EXPECT_NE(std::string(other->GetTrackID()), first);

  testing::RemoveTrackIDModule();
  EXPECT_EQ(wrapper->GetTrackID(), made);
  EXPECT_EQ(std::string(made), first);
  EXPECT_EQ(NewWrapper()->GetTrackID(), nullptr);
}

// Each setup that yields no track ID; the module is not left loaded, and the same wrapper asks
// again once the shipped module is back.
TEST_F(TrackIDWrapperTest, NoTrackIDUntilTheModuleMakesOne) {
  const struct {
    const char* name;
    const char* variant;  // installed in place of the module; null: no module
    const char* ini;      // replaces the ini file when given
  } cases[] = {
      {"module refuses", "tolvfxti_refuse.dll", nullptr},
      {"success without a text", "tolvfxti_empty.dll", nullptr},
      {"no entry point", "tolvfxti_no_entry.dll", nullptr},
      {"no module file", nullptr, nullptr},
      {"key missing", "tolvfxti.dll", "[common_scope]\nCapsDB_DllName=tolvfxdb.dll\n"},
      {"empty value", "tolvfxti.dll", "[gr_scope]\nTrackID_DllName=\n"},
      {"key in another section", "tolvfxti.dll", "[ui_scope]\nTrackID_DllName=tolvfxti.dll\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variant) {
      InstallTrackIDVariant(c.variant);
    } else {
      testing::RemoveTrackIDModule();
    }
    if (c.ini) WriteIni(c.ini);
    const auto wrapper = NewWrapper();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->GetTrackID(), nullptr);
    EXPECT_EQ(wrapper->GetTrackID(), nullptr);
    EXPECT_FALSE(TrackIDModuleLoaded());

    InstallTrackIDVariant("tolvfxti.dll");
    WriteIni("[gr_scope]\nTrackID_DllName=tolvfxti.dll\n");
    ASSERT_NE(wrapper->GetTrackID(), nullptr);
    EXPECT_TRUE(IsSampleTrackID(wrapper->GetTrackID()));
  }
}

// A module that fills the whole area and claims a longer text gives the area's 21 characters.
TEST_F(TrackIDWrapperTest, AFullAreaGivesTwentyOneCharacters) {
  InstallTrackIDVariant("tolvfxti_overlong.dll");
  const auto wrapper = NewWrapper();
  ASSERT_NE(wrapper->GetTrackID(), nullptr);
  EXPECT_EQ(std::string(wrapper->GetTrackID()), std::string(21, '\xE9'));
}

// The ini value is a path relative to the configuration module's folder.
TEST_F(TrackIDWrapperTest, TheIniNamesTheModuleBesideTheConfigurationModule) {
  const fs::path folder = machine_.drive_c() / "Windows/System32/spool/drivers/x64/3";
  fs::create_directories(folder / "ti");
  fs::rename(folder / "tolvfxti.dll", folder / "ti" / "tracker.dll");
  WriteIni("[gr_scope]\nTrackID_DllName=ti\\tracker.dll\n");
  const auto wrapper = NewWrapper();
  ASSERT_NE(wrapper->GetTrackID(), nullptr);
  EXPECT_TRUE(IsSampleTrackID(wrapper->GetTrackID()));
}

}  // namespace
}  // namespace faxapi
