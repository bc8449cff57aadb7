// The Windows counterpart of the stand-in machine: the Wine prefix is the machine, so a test gets a
// fresh scratch folder, and what it adds to the folders and registry keys that tests write into is
// taken back at the end. Settings are set where Windows lets a program set them.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>

#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace faxapi::testing {
namespace {

namespace fs = std::filesystem;

fs::path SpecialFolder(int id) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// The folders whose new entries a test leaves behind: drive C: and the system's data folders.
// The system's own folders (Windows, system, the users' application data) are left alone: Wine
// makes entries of its own there while it runs.
std::vector<fs::path> WatchedFolders() {
  return {L"C:\\", SpecialFolder(CSIDL_COMMON_APPDATA), SpecialFolder(CSIDL_COMMON_DOCUMENTS),
          SpecialFolder(CSIDL_PERSONAL)};
}

const std::pair<HKEY, std::wstring> kWatchedKeys[] = {
    {HKEY_CURRENT_USER, L""},
    {HKEY_CURRENT_USER, L"Software"},
    {HKEY_LOCAL_MACHINE, L"Software"},
};

// The driver's state, which a fresh machine has none of whatever ran in the prefix before: its
// storage folders and its modules' registry keys.
void RemoveDriverState() {
  std::error_code ignored;
  fs::remove_all(SpecialFolder(CSIDL_COMMON_APPDATA) / "TOLVA_DRV", ignored);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\TOLVA");
}

std::set<fs::path> Entries(const fs::path& folder) {
  std::set<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.insert(it->path().filename());
  }
  return entries;
}

std::set<std::wstring> Subkeys(HKEY root, const std::wstring& path) {
  std::set<std::wstring> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    names.insert(name);
  }
  RegCloseKey(key);
  return names;
}

std::wstring Wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  std::wstring text(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
  return text;
}

std::wstring DecimalSeparator() {
  wchar_t text[8] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
  return text;
}

std::wstring UserName() {
  wchar_t name[257] = {};
  DWORD size = 257;
  return GetUserNameW(name, &size) ? name : L"";
}

}  // namespace

// The debugger-output protocol that OutputDebugString follows when no debugger is attached: it
// waits for DBWIN_BUFFER_READY, writes its process id and text into DBWIN_BUFFER and signals
// DBWIN_DATA_READY.
struct ScopedMachine::DebuggerListener {
  HANDLE buffer_ready = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  HANDLE data_ready = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"DBWIN_BUFFER");
  const char* buffer =
      static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4096));
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::mutex lock;
  std::string output;
  std::thread thread{[this] {
    const HANDLE events[] = {data_ready, stop};
    for (;;) {
      SetEvent(buffer_ready);
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) break;
      DWORD pid = 0;
      std::memcpy(&pid, buffer, sizeof pid);
      if (pid == GetCurrentProcessId()) {
        const std::lock_guard<std::mutex> guard(lock);
        output += std::string(buffer + 4, strnlen(buffer + 4, 4092));
      }
    }
  }};

  ~DebuggerListener() {
    SetEvent(stop);
    thread.join();
    UnmapViewOfFile(buffer);
    CloseHandle(mapping);
    CloseHandle(stop);
    CloseHandle(data_ready);
    CloseHandle(buffer_ready);
  }

  // What arrived so far: once the buffer is ready again, the last text has been taken.
  std::string Output() {
    HANDLE writers = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    WaitForSingleObject(writers, 5000);
    if (WaitForSingleObject(buffer_ready, 5000) == WAIT_OBJECT_0) SetEvent(buffer_ready);
    ReleaseMutex(writers);
    CloseHandle(writers);
    const std::lock_guard<std::mutex> guard(lock);
    return output;
  }
};

ScopedMachine::ScopedMachine(const Json::Value& settings) {
  static unsigned made = 0;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  folder_ = fs::path(temp) / (L"faxapi-machine-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made));
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  if (!IsChildProcess()) RemoveDriverState();
  for (const fs::path& folder : WatchedFolders()) {
    if (!folder.empty()) entries_[folder] = Entries(folder);
  }
  for (const auto& key : kWatchedKeys) subkeys_[key] = Subkeys(key.first, key.second);
  // One listener per prefix: a test's children leave the output to their parent.
  if (!IsChildProcess()) debugger_ = std::make_unique<DebuggerListener>();
  SetSettings(settings);
}

ScopedMachine::~ScopedMachine() {
  RemoveDriverState();
  if (!decimal_separator_.empty()) {
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal_separator_.c_str());
  }
  std::error_code error;
  for (const auto& [folder, before] : entries_) {
    for (const fs::path& entry : Entries(folder)) {
      if (!before.count(entry)) fs::remove_all(folder / entry, error);
    }
  }
  for (const auto& [key, before] : subkeys_) {
    for (const std::wstring& name : Subkeys(key.first, key.second)) {
      if (before.count(name)) continue;
      const std::wstring path = key.second.empty() ? name : key.second + L"\\" + name;
      RegDeleteTreeW(key.first, path.c_str());
    }
  }
  fs::remove_all(folder_, error);
}

fs::path ScopedMachine::drive_c() const { return L"C:\\"; }

void ScopedMachine::SetSettings(const Json::Value& settings) const {
  // Settings rewritten without the separator take the user's own again.
  if (!settings.isMember("decimal_separator") && !decimal_separator_.empty()) {
    SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal_separator_.c_str());
  }
  for (const std::string& name : settings.getMemberNames()) {
    const Json::Value& value = settings[name];
    if (name == "code_page" && value.isUInt()) {
      if (value.asUInt() == GetACP()) continue;
      unsupported_ = value.asUInt() == CP_UTF8
                         ? "Wine 8 cannot set code page 65001 as the system code page"
                         : "the system code page is the prefix's, fixed when Wine starts";
    } else if (name == "decimal_separator" && value.isString()) {
      const std::wstring separator = Wide(value.asString());
      if (separator == DecimalSeparator()) continue;
      if (decimal_separator_.empty()) decimal_separator_ = DecimalSeparator();
      if (SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator.c_str()) &&
          separator == DecimalSeparator()) {
        continue;
      }
      unsupported_ = "the user's decimal separator cannot be set";
    } else if (name == "user_name" && value.isString()) {
      if (_wcsicmp(Wide(value.asString()).c_str(), UserName().c_str()) == 0) continue;
      unsupported_ = "a test cannot run as another user";
    } else if (name == "ui_language" && value.isUInt()) {
      if (value.asUInt() == GetUserDefaultUILanguage()) continue;
      unsupported_ = "the user-interface language is the prefix's";
    } else {
      unsupported_ = "the stand-in's machine setting \"" + name + "\" has no Windows counterpart";
    }
  }
}

std::string DebuggerOutput(const ScopedMachine& machine) {
  return machine.debugger_ ? machine.debugger_->Output() : std::string();
}

std::vector<Json::Value> MessageBoxes(const ScopedMachine&) {
  ADD_FAILURE() << "the message-box log is the stand-in machine's alone";
  return {};
}

Json::Value CodePage(unsigned number) {
  Json::Value settings(Json::objectValue);
  settings["code_page"] = number;
  return settings;
}

}  // namespace faxapi::testing
