// IfxShowFAXUI on the sample printer: the settings dialog of the "uievent" hook plug-ins, with
// the sample plug-in from the driver's plug-in repository answering as the test sets it in the
// registry, and what the next IfxLock stores.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/exports/msvc_order_expectations.h"
#include "api/exports/sample_records.h"
#include "plugins/ui_event_plugin.h"
#include "support/sample_driver.h"
#include "support/sample_jobcode.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::WString;
using faxapi::testing::kSamplePrinter;

constexpr WCHAR kHookName[] = WT("SampleUiEvent");

class FaxUI : public ::testing::Test {
 protected:
  void SetUp() override {
    faxapi::testing::InstallSampleDriver();
    handle_ = IfxOpenEx(kSamplePrinter);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_) {
      IfxForcedUnlock(handle_);
      IfxClose(handle_);
    }
  }

  fs::path PrinterFolder() const { return faxapi::testing::SampleRecordFolder(); }

  // The user's own hook-module list, read before the archive's.
  void WriteUserHookModules(const std::string& entries) const {
    const fs::path folder =
        PrinterFolder() / faxapi::testing::CurrentUserName() / "metadata" / "config";
    fs::create_directories(folder);
    std::ofstream(folder / "hookmodules.json") << R"({"hookmodules": [)" << entries << "]}";
  }

  static std::string Entry(const WString& hook_name, const std::string& required,
                           const std::string& file_name = kUiEventPluginFile) {
    return R"({"hookname": ")" + std::string(hook_name.begin(), hook_name.end()) +
           R"(", "filename": ")" + file_name + R"(", "required": )" + required +
           R"(, "support": ["uievent"]})";
  }

  fs::path ExtractionFolder() const { return PrinterFolder().parent_path() / "_common" / "dlz"; }

  // Runs the dialog in a session of its own, which reads the hook-module list anew.
  static int32_t ShowInNewSession() {
    IFXHANDLE handle = IfxOpenEx(kSamplePrinter);
    if (!handle) return -100;
    const int32_t code = IfxShowFAXUI(handle);
    IfxClose(handle);
    return code;
  }

  static WString Key(const WString& hook_name) {
    return WString(kUiEventPluginKey) + WT("\\") + hook_name;
  }

  static void SetNumber(const WString& hook_name, const WCHAR* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key(hook_name).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }

  static void SetText(const WString& hook_name, const WCHAR* name, const WString& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key(hook_name).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
  }

  // A count or number the plug-in recorded; nullopt when it recorded none.
  static std::optional<DWORD> Number(const WString& hook_name, const WCHAR* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Key(hook_name).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG status =
        RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
  }

  static WString Text(const WString& hook_name, const WCHAR* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Key(hook_name).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
      return {};
    }
    WCHAR buffer[256] = {};
    DWORD size = sizeof buffer - sizeof(WCHAR);
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return buffer;
  }

  // The items of "api_forced_setting": a 4-byte length, a zlib stream of a flat JSON object.
  std::optional<Json::Value> ForcedSettings() const {
    return faxapi::testing::ForcedSettingItems();
  }

  faxapi::testing::TestMachine machine_;
  IFXHANDLE handle_ = nullptr;
};

TEST_F(FaxUI, WithoutUiEventModulesTheDialogCountsAsConfirmed) {
  WriteUserHookModules("");
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_FALSE(Number(kHookName, WT("Activations")));
}

// The sample driver lists the sample plug-in; it is extracted from the repository, activated
// once, and gets the dialog's text, the host's status and the parameter object.
TEST_F(FaxUI, TheSamplePluginConfirmsFromTheRepository) {
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_EQ(Number(kHookName, WT("Activations")), 1u);
  EXPECT_EQ(Number(kHookName, WT("Events")), 2u);
  EXPECT_EQ(Text(kHookName, WT("Text")), WT("tbd_faxapi"));
  EXPECT_EQ(Number(kHookName, WT("Status")), 4u);  // not required
  EXPECT_EQ(Number(kHookName, WT("Parameter")), 1u);
  EXPECT_TRUE(fs::exists(PrinterFolder().parent_path() / "_common" / "dlz" / "tolvfxue.dll"));

  IfxClose(handle_);
  handle_ = nullptr;
  EXPECT_EQ(Number(kHookName, WT("Deactivations")), 1u);
}

// A plug-in written in C calls every object it gets, the parameter object and through it the
// metadata accessor, its databases and the job-code translator, and the options and printer of
// ActivateHook, through MSVC's slot order: one deleting destructor first, then the operations as
// declared. It confirms only when each answered as it must; its answers are the sample driver's.
TEST_F(FaxUI, APluginOfAnotherCompilerFindsTheHostSlotsInMsvcOrder) {
  WriteUserHookModules(R"({"hookname": "MsvcOrder", "filename": "tolvfxuc.dll", "required": true,)"
                       R"( "support": ["uievent"]})");
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);

  // The session keeps the extracted plug-in loaded: the same module, the same answers.
  const HMODULE plugin =
      LoadLibraryW(WT("C:\\ProgramData\\TOLVA_DRV\\TOLVA FAX Sample\\_common\\dlz\\tolvfxuc.dll"));
  ASSERT_NE(plugin, nullptr);
  const auto get_answers = reinterpret_cast<const MsvcOrderAnswers* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, "GetMsvcOrderAnswers")));
  ASSERT_NE(get_answers, nullptr);
  faxapi::testing::ExpectSampleDriverAnswers(*get_answers(), WT("TOLVA FAX"),
                                             faxapi::testing::kSampleDriverName);
  FreeLibrary(plugin);
}

TEST_F(FaxUI, ADecliningPluginCancels) {
  SetNumber(kHookName, WT("Answer"), 1);
  EXPECT_EQ(IfxShowFAXUI(handle_), 20);
}

// An event counts as refused only when the status holds 2 afterwards: a plug-in that leaves it
// alone refuses for a required module only, and only the boolean true makes one required.
TEST_F(FaxUI, AnUntouchedStatusRefusesOnlyForARequiredModule) {
  struct Case {
    const char* required;
    DWORD status;
    int32_t code;
  };
  const Case cases[] = {{"true", 2, 20}, {"false", 4, 0}, {R"("true")", 4, 0}, {"1", 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required);
    WriteUserHookModules(Entry(kHookName, c.required));
    SetNumber(kHookName, WT("Answer"), 2);
    IFXHANDLE handle = IfxOpenEx(kSamplePrinter);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IfxShowFAXUI(handle), c.code);
    EXPECT_EQ(Number(kHookName, WT("Status")), c.status);
    EXPECT_EQ(IfxClose(handle), 0);
  }
}

TEST_F(FaxUI, TheFirstRefusalEndsTheRound) {
  WriteUserHookModules(Entry(WT("First"), "false") + "," + Entry(WT("Second"), "false"));
  SetNumber(WT("First"), WT("Answer"), 1);
  EXPECT_EQ(IfxShowFAXUI(handle_), 20);
  EXPECT_EQ(Number(WT("First"), WT("Events")), 1u);
  EXPECT_FALSE(Number(WT("Second"), WT("Events")));

  SetNumber(WT("First"), WT("Answer"), 0);
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_EQ(Number(WT("Second"), WT("Events")), 1u);
}

// A plug-in whose activation failed has no events from then on and is not activated again.
TEST_F(FaxUI, AFailedActivationLeavesTheModuleWithoutEvents) {
  SetNumber(kHookName, WT("ActivateFails"), 1);
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_EQ(IfxShowFAXUI(handle_), 0);
  EXPECT_EQ(Number(kHookName, WT("Activations")), 1u);
  EXPECT_FALSE(Number(kHookName, WT("Events")));
}

// The dialog starts from reset items; what it leaves in the capabilities database is what the
// next lock stores.
TEST_F(FaxUI, TheNextLockStoresWhatTheDialogSet) {
  SetText(kHookName, WT("Settings"), WT(R"({"coverletterprint":"on","saveimage":"on"})"));
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);
  ASSERT_EQ(IfxLock(handle_), 0);
  const std::optional<Json::Value> stored = ForcedSettings();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["coverletterprint"].asString(), "on");
  EXPECT_EQ((*stored)["saveimage"].asString(), "on");
  EXPECT_EQ((*stored)["faxjobtype"].asString(), "send");
}

// The machine's current job code, as the job-code module stores it, written into the driver's
// shared folder by user.
void PlantCurrentJobCode(const WCHAR* user, const std::string& settings_text) {
  const std::vector<std::uint8_t> stored =
      faxapi::testing::EncodeAsStoredValue(faxapi::testing::CompressedBlob(settings_text));
  const WCHAR path[] =
      WT("C:\\ProgramData\\TOLVA_DRV\\TOLVA FAX Sample\\_common\\current_jobcode.dat");
  faxapi::testing::ImpersonateUser(user);
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok =
      file != INVALID_HANDLE_VALUE &&
      WriteFile(file, stored.data(), static_cast<DWORD>(stored.size()), &written, nullptr) &&
      written == stored.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  faxapi::testing::ImpersonateUser(WT(""));
  ASSERT_TRUE(ok);
}

// Every user may write into the driver's shared folder: a current job code that another user put
// there is not imported, moved into this user's store or locked; one the local system account
// wrote is.
TEST_F(FaxUI, OnlyATrustedOwnersMachineJobCodeIsImported) {
  FAXAPI_STAND_IN_ONLY("tokens of other users");
  const fs::path planted = PrinterFolder().parent_path() / "_common" / "current_jobcode.dat";
  fs::create_directories(planted.parent_path());
  PlantCurrentJobCode(WT("mallory"), R"({"saveimage":"on"})");
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);
  ASSERT_EQ(IfxLock(handle_), 0);
  std::optional<Json::Value> stored = ForcedSettings();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["saveimage"].asString(), "off");
  EXPECT_TRUE(fs::exists(planted));
  ASSERT_EQ(IfxUnlock(handle_), 0);

  fs::remove(planted);
  PlantCurrentJobCode(WT("SYSTEM"), R"({"saveimage":"on"})");
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);
  ASSERT_EQ(IfxLock(handle_), 0);
  stored = ForcedSettings();
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["saveimage"].asString(), "on");
  EXPECT_FALSE(fs::exists(planted));  // moved into the user's own store
}

// Another user can write into the common folder, and the user's own list names the files:
// files planted beside the extracted plug-in with the repository's time are never loaded, under
// a bare name or in a sub-folder, and a planted copy of a listed plug-in is extracted anew.
TEST_F(FaxUI, FilesPlantedInTheExtractionFolderAreNeverLoaded) {
  ASSERT_EQ(IfxShowFAXUI(handle_), 0);  // extracts the listed plug-in
  IfxClose(handle_);                    // and frees it again, so that its file can change
  handle_ = nullptr;
  const fs::path extracted = ExtractionFolder() / kUiEventPluginFile;
  ASSERT_TRUE(fs::exists(extracted));
  const auto repository_time = fs::last_write_time(extracted);
  // Read and closed at once: an open file may not be replaced on Windows.
  const auto plugin = faxapi::testing::FileBytes(extracted);
  ASSERT_TRUE(plugin);
  for (const char* planted : {"planted.dll", "sub/planted.dll"}) {
    fs::create_directories((ExtractionFolder() / planted).parent_path());
    fs::copy_file(extracted, ExtractionFolder() / planted, fs::copy_options::overwrite_existing);
    fs::last_write_time(ExtractionFolder() / planted, repository_time);
  }
  WriteUserHookModules(Entry(WT("Planted"), "false", "planted.dll") + "," +
                       Entry(WT("PlantedSub"), "false", R"(sub\\planted.dll)") + "," +
                       Entry(WT("PlantedSlash"), "false", "sub/planted.dll") + "," +
                       Entry(WT("PlantedParent"), "false", R"(sub\\..\\planted.dll)") + "," +
                       Entry(kHookName, "false"));
  std::ofstream(extracted, std::ios::binary | std::ios::trunc) << "planted in place of the plug-in";
  fs::last_write_time(extracted, repository_time);

  EXPECT_EQ(ShowInNewSession(), 0);
  for (const WString planted :
       {WT("Planted"), WT("PlantedSub"), WT("PlantedSlash"), WT("PlantedParent")}) {
    EXPECT_FALSE(Number(planted, WT("Activations"))) << std::string(planted.begin(), planted.end());
  }
  EXPECT_EQ(Number(kHookName, WT("Activations")), 2u);  // once per session, from the repository
  EXPECT_TRUE(faxapi::testing::FileBytes(extracted) == plugin)
      << "the planted copy was not replaced by the repository's";
}

}  // namespace
