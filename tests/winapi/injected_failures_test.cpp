// Failures that machine.json injects into file writes, mutex creation, registry writes and
// module loads, by a pattern of the file, object, value or module name.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

// Builds a setting with a one-element list, such as {"mutex_failures": ["api_"]}.
Json::Value Failing(const char* setting, const char* pattern) {
  Json::Value settings;
  settings[setting].append(pattern);
  return settings;
}

class InjectedFailures : public ::testing::Test {
 protected:
  // Writes the bytes to the file through CreateFileW and WriteFile; the result, the count written
  // and the error.
  struct Write {
    BOOL done;
    DWORD written;
    DWORD error;
  };
  Write WriteTo(const char16_t* path, const std::string& bytes) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    Write write{};
    // Clears leftovers, so the error belongs to the write; it is read again before CloseHandle can
    // change it.
    SetLastError(0);
    write.done =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &write.written, nullptr);
    write.error = GetLastError();
    CloseHandle(file);
    return write;
  }
  std::string Content(const char* name) const {
    std::ifstream in(machine_.drive_c() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScopedMachine machine_;
};

TEST_F(InjectedFailures, FileWritesOfMatchingPathsFailAsOnAFullDisk) {
  // Both rows fail with the same error but differ in what reached the file: nothing, or the first
  // 4 of 8 bytes. The count has to be right although the call failed.
  const struct {
    const char* setting;
    DWORD written;  // of 8 bytes
  } cases[] = {{"no_space_failures", 0}, {"short_write_failures", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // "RECORD" matches a part of "C:\\the_record" without regard to case, while "C:\\other" does
    // not contain it and writes normally.
    machine_.SetSettings(Failing(c.setting, "RECORD"));
    const Write failed = WriteTo(u"C:\\the_record", "12345678");
    EXPECT_FALSE(failed.done);
    EXPECT_EQ(failed.written, c.written);
    EXPECT_EQ(failed.error, static_cast<DWORD>(ERROR_DISK_FULL));
    // This constructor takes the first c.written characters: "" or "1234".
    EXPECT_EQ(Content("the_record"), std::string("12345678", c.written));

    const Write other = WriteTo(u"C:\\other", "12345678");
    EXPECT_TRUE(other.done);
    EXPECT_EQ(other.written, 8u);
    // An empty object removes the failures, and the same path must work again at once.
    machine_.SetSettings(Json::Value(Json::objectValue));
    EXPECT_TRUE(WriteTo(u"C:\\the_record", "12345678").done);
    EXPECT_EQ(Content("the_record"), "12345678");
  }
}

TEST_F(InjectedFailures, MutexesRegistryValuesAndModulesOfMatchingNamesFail) {
  machine_.SetSettings(Failing("mutex_failures", "api_"));
  SetLastError(0);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Global\\tolva_API_lock"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE other = CreateMutexW(nullptr, FALSE, u"Global\\tolva_other");
  EXPECT_NE(other, nullptr);
  CloseHandle(other);

  // "*" covers all value names. Creating the key still succeeds, because the setting concerns the
  // writing of values.
  machine_.SetSettings(Failing("registry_write_failures", "*"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tolva", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 7;
  EXPECT_EQ(RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value),
            ERROR_ACCESS_DENIED);
  DWORD size = sizeof value;
  // The refused write must not have left a value behind.
  EXPECT_EQ(RegQueryValueExW(key, u"Value", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  fs::create_directories(machine_.drive_c() / "Drv");
  // A real module is put in place so that the failure can come only from the setting; the same
  // path loads once the setting is gone.
  fs::copy_file(fs::path(FAXAPI_TEST_SIBLING_DIR) / "tolvsibd.dll",
                machine_.drive_c() / "Drv" / "tolvsibd.dll");
  machine_.SetSettings(Failing("module_load_failures", "\\drv\\TOLVSIBD"));
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"C:\\Drv\\tolvsibd.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  machine_.SetSettings(Json::Value(Json::objectValue));
  HMODULE module = LoadLibraryW(u"C:\\Drv\\tolvsibd.dll");
  EXPECT_NE(module, nullptr);
  if (module) FreeLibrary(module);
}

}  // namespace
