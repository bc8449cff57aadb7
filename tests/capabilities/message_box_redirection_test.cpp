// The message-box redirection over the Linux stand-in, whose modules have no import directory:
// nothing is redirected and event 302 runs as it would without the redirection.
#include "capabilities/message_box_redirection.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/hook_fixture.h"
#include "capabilities/hook_modules.h"
#include "machine.h"

namespace faxapi {
namespace {

namespace redirection = message_box_redirection;

const WString kKey = WString(kPluginRedirectionKeyPrefix) + WT("Gui");

class MessageBoxRedirection : public testing::HookFixture,
                              public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HookFixture::SetUp();
    // The machine's "imagehlp.dll", as `faxapi-machine init` installs it, or none.
    if (GetParam()) {
      const auto system32 = machine_.drive_c() / "Windows" / "System32";
      std::filesystem::create_directories(system32);
      std::filesystem::copy_file(std::filesystem::path(FAXAPI_SYSTEM32_DIR) / "imagehlp.dll",
                                 system32 / "imagehlp.dll");
    }
    std::ifstream in(FAXAPI_GUI_PLUGIN, std::ios::binary);
    WriteRepository({testing::ArchiveFile("tolvfxgm.dll",
                                          std::string(std::istreambuf_iterator<char>(in), {}))});
    WriteHookModules(
        R"({"hookmodules": [{"hookname": "Gui", "filename": "tolvfxgm.dll", "support": ["gui"]}]})");
    list_.reset(HookModuleList::Create(config_, &lock_, &options_, printer_.get()));
    ASSERT_TRUE(list_);
    ASSERT_EQ(list_->modules().size(), 1u);
  }
  void TearDown() override {
    list_.reset();
    HookFixture::TearDown();
  }

  std::unique_ptr<HookModuleList> list_;
};

TEST_P(MessageBoxRedirection, TheEventShowsTheBoxUnredirected) {
  HookModule* module = list_->modules()[0];
  std::int32_t status = 0;
  const WCHAR text[] = WT("Paper jam");
  const WCHAR caption[] = WT("Printer");
  module->Event302(0x1234, reinterpret_cast<INT_PTR>(text), reinterpret_cast<INT_PTR>(caption),
                   &status);
  EXPECT_EQ(status, kHookStatusOptional);
  const std::vector<Json::Value> boxes = testing::MessageBoxes(machine_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["owner"].asUInt64(), 0x1234u);
  EXPECT_EQ(boxes[0]["text"].asString(), "Paper jam");
  EXPECT_EQ(boxes[0]["caption"].asString(), "Printer");
  // No key, no hook: the next event starts from nothing as well.
  EXPECT_FALSE(redirection::ImportMapCount(kKey));
  EXPECT_FALSE(redirection::ThreadHookPending(GetCurrentThreadId()));
  EXPECT_EQ(winapi_internal::InstalledHookCount(), 0u);
  module->Event302(0, 0, 0, &status);
  EXPECT_EQ(testing::MessageBoxes(machine_).size(), 2u);
  EXPECT_FALSE(redirection::ImportMapCount(kKey));
}

TEST_P(MessageBoxRedirection, AnElfModuleHasNoImportMap) {
  EXPECT_FALSE(BuildImportMap(kKey, config_, &lock_));
  EXPECT_FALSE(redirection::ImportMapCount(kKey));
  EXPECT_FALSE(PatchImport(kKey, WT("user32.dll"), WT("MessageBoxW"),
                           reinterpret_cast<void*>(&MessageBoxCentering)));
  ReleaseImportMap(kKey, &lock_);  // of a key never built: nothing
  EXPECT_FALSE(redirection::ImportMapCount(kKey));
}

INSTANTIATE_TEST_SUITE_P(ImageHelp, MessageBoxRedirection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Installed" : "Missing"; });

// The replacement itself: the system's box with the same arguments and answer; the hook it set
// for the box's window does not outlive the call, even when no window was made.
TEST(MessageBoxCentering, ShowsTheSystemBoxAndLeavesNoHook) {
  testing::ScopedMachine machine;
  EXPECT_EQ(MessageBoxCentering(nullptr, WT("one"), WT("first"), MB_ICONWARNING), IDOK);
  EXPECT_EQ(MessageBoxCentering(reinterpret_cast<HWND>(0x10), WT("two"), nullptr, MB_OK), IDOK);
  const std::vector<Json::Value> boxes = testing::MessageBoxes(machine);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["text"].asString(), "one");
  EXPECT_EQ(boxes[0]["type"].asUInt(), MB_ICONWARNING);
  EXPECT_EQ(boxes[1]["owner"].asUInt64(), 0x10u);
  EXPECT_EQ(boxes[1]["caption"].asString(), "Error");
  EXPECT_FALSE(redirection::ThreadHookPending(GetCurrentThreadId()));
  EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
  EXPECT_EQ(winapi_internal::InstalledHookCount(), 0u);
  EXPECT_EQ(redirection::SystemMessageBox(), reinterpret_cast<void*>(&MessageBoxW));
}

}  // namespace
}  // namespace faxapi
