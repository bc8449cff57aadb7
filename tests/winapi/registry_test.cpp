#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/platform.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"
#ifndef _WIN32
#include "tokens.h"
#endif

namespace {

using faxapi::testing::RunInChildren;
using faxapi::testing::ScopedMachine;

std::vector<BYTE> Bytes(faxapi::WStringView text, bool terminated) {
  std::vector<BYTE> bytes;
  for (WCHAR c : text) {
    bytes.push_back(static_cast<BYTE>(c & 0xFF));
    bytes.push_back(static_cast<BYTE>(c >> 8));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// Creates sub_key under root and answers the open key.
HKEY Create(HKEY root, LPCWSTR sub_key, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(root, sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, disposition),
            ERROR_SUCCESS);
  return key;
}

struct Stored {
  LONG status = ERROR_SUCCESS;
  DWORD type = 0xFFFF;
  std::vector<BYTE> bytes;
};

Stored Query(HKEY key, LPCWSTR name) {
  Stored stored;
  DWORD size = 0;
  stored.status = RegQueryValueExW(key, name, nullptr, &stored.type, nullptr, &size);
  if (stored.status != ERROR_SUCCESS) return stored;
  stored.bytes.resize(size);
  stored.status = RegQueryValueExW(key, name, nullptr, &stored.type, stored.bytes.data(), &size);
  stored.bytes.resize(size);
  return stored;
}

TEST(Registry, ValuesOfEveryTypeRoundTripAsGiven) {
  ScopedMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, WT("SOFTWARE\\TOLVA\\Test"));
  struct Case {
    LPCWSTR name;
    DWORD type;
    std::vector<BYTE> bytes;  // the caller's buffer
    DWORD size;               // the size given
    std::vector<BYTE> stored;
  };
  const auto given = [](LPCWSTR name, DWORD type, std::vector<BYTE> bytes) {
    const auto size = static_cast<DWORD>(bytes.size());
    return Case{name, type, bytes, size, bytes};
  };
  const std::vector<Case> cases = {
      given(WT("text"), REG_SZ, Bytes(WT("abc"), true)),
      // Text whose size leaves the terminator out is kept so, unless the caller's next unit is
      // the terminator: then it is counted.
      {WT("unterminated"), REG_SZ, Bytes(WT("abcd"), false), 6, Bytes(WT("abc"), false)},
      {WT("counted"), REG_SZ, Bytes(WT("abc"), true), 6, Bytes(WT("abc"), true)},
      {WT("counted multi"), REG_MULTI_SZ, Bytes(faxapi::WString(WT("a\0b\0\0"), 5), false), 6,
       Bytes(faxapi::WString(WT("a\0b\0"), 4), false)},
      given(WT("expand"), REG_EXPAND_SZ, Bytes(WT("%TEMP%\\x"), true)),
      given(WT("multi"), REG_MULTI_SZ, Bytes(faxapi::WString(WT("a\0b\0\0"), 5), false)),
      given(WT("binary"), REG_BINARY, {0x00, 0xFF, 0x10, 0x80}),
      given(WT("binary text"), REG_BINARY, Bytes(WT("ab"), true)),  // only text is counted on
      given(WT("dword"), REG_DWORD, {0x78, 0x56, 0x34, 0x12}),
      given(WT("qword"), REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}),
      given(WT("none"), REG_NONE, {}),
      given(WT(""), REG_SZ, Bytes(WT("default value"), true)),
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.bytes.data(), c.size), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY read = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("software\\tolva\\TEST"), 0, KEY_READ, &read),
            ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<WCHAR>::length(c.name)));
    const Stored stored = Query(read, c.name);
    EXPECT_EQ(stored.status, ERROR_SUCCESS);
    EXPECT_EQ(stored.type, c.type);
    EXPECT_EQ(stored.bytes, c.stored);
  }
  EXPECT_EQ(Query(read, nullptr).bytes, Bytes(WT("default value"), true));  // null: the default
  EXPECT_EQ(Query(read, WT("TEXT")).bytes, Bytes(WT("abc"), true));            // names without case
  EXPECT_EQ(RegCloseKey(read), ERROR_SUCCESS);
}

TEST(Registry, QueriesReportSizeAndShortBuffers) {
  ScopedMachine machine;
  HKEY key = Create(HKEY_CURRENT_USER, WT("Sizes"));
  const std::vector<BYTE> bytes = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(RegSetValueExW(key, WT("v"), 0, REG_BINARY, bytes.data(), 6), ERROR_SUCCESS);

  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, WT("v"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 6u);

  BYTE buffer[4] = {};
  size = sizeof buffer;
  type = 0;
  EXPECT_EQ(RegQueryValueExW(key, WT("v"), nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_BINARY);

  BYTE large[16] = {};
  size = sizeof large;
  EXPECT_EQ(RegQueryValueExW(key, WT("v"), nullptr, nullptr, large, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::vector<BYTE>(large, large + 6), bytes);

  EXPECT_EQ(RegQueryValueExW(key, WT("v"), nullptr, nullptr, large, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, WT("v"), nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(Registry, MissingKeysAndValuesAreNotFound) {
  ScopedMachine machine;
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("Nowhere"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);

  DWORD disposition = 0;
  key = Create(HKEY_CURRENT_USER, WT("A\\B\\C"), &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(Create(HKEY_CURRENT_USER, WT("a\\b\\c"), &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(Create(HKEY_CURRENT_USER, WT("A"), &disposition));  // made along the way
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, WT("missing"), nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, WT("missing")), ERROR_FILE_NOT_FOUND);
  const DWORD value = 7;
  ASSERT_EQ(RegSetValueExW(key, WT("Gone"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, WT("GONE")), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, WT("Gone"), nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // The other hive does not see the key.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, WT("A"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, HandlesAndAccessRights) {
  ScopedMachine machine;
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, WT("Software\\TOLVA Soft")));
  HKEY read = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, WT("software\\tolva soft"), 0, KEY_READ, &read),
            ERROR_SUCCESS);
  const BYTE byte = 1;
  EXPECT_EQ(RegSetValueExW(read, WT("v"), 0, REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(read, WT("v")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, WT("v"), 0, REG_BINARY, nullptr, 1), ERROR_NOACCESS);

  HKEY sub = nullptr;  // the same key again, through the open key, with other rights
  EXPECT_EQ(RegOpenKeyExW(read, nullptr, 0, KEY_WRITE, &sub), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(sub, WT("v"), 0, REG_BINARY, &byte, 1), ERROR_SUCCESS);
  EXPECT_EQ(Query(read, WT("v")).bytes, std::vector<BYTE>{1});
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(read), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(read), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExW(read, WT("v"), nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(Registry, EachUserHasAHiveOfItsOwn) {
  Json::Value settings;
  settings["user_name"] = "alice";
  ScopedMachine machine(settings);
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  HKEY key = Create(HKEY_CURRENT_USER, WT("Mine"));
  const BYTE byte = 5;
  ASSERT_EQ(RegSetValueExW(key, WT("v"), 0, REG_BINARY, &byte, 1), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY user = nullptr;
  ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &user), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(user, WT("Mine"), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, WT("v")).bytes, std::vector<BYTE>{5});
  RegCloseKey(key);
  RegCloseKey(user);

  settings["user_name"] = "ALICE";  // user names have no case either
  machine.SetSettings(settings);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("Mine"), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  settings["user_name"] = "bob";
  machine.SetSettings(settings);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("Mine"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &user), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(user, WT("Mine"), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  RegCloseKey(user);
}

#ifndef _WIN32
// The stand-in's impersonation for tests; Windows needs a second account.
TEST(Registry, CurrentUserOfAnImpersonatingThreadIsTheClient) {
  Json::Value settings;
  settings["user_name"] = "service";
  ScopedMachine machine(settings);
  winapi_internal::ImpersonateUserForTesting(WT("client"));
  HKEY user = nullptr;
  ASSERT_EQ(RegOpenCurrentUser(KEY_ALL_ACCESS, &user), ERROR_SUCCESS);
  RegCloseKey(Create(user, WT("ClientKey")));
  RegCloseKey(user);
  HKEY key = nullptr;
  // The predefined key stays the process user's.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("ClientKey"), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  winapi_internal::ImpersonateUserForTesting(WT(""));
  settings["user_name"] = "client";
  machine.SetSettings(settings);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("ClientKey"), 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

#endif

TEST(Registry, ProcessesShareTheHiveAndLoseNoWrite) {
  ScopedMachine machine;
  RegCloseKey(Create(HKEY_CURRENT_USER, WT("Shared")));
  const auto results = RunInChildren(6, [](int child) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, WT("Shared"), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return 1;
    for (int i = 0; i < 10; ++i) {
      const faxapi::WString name =
          WT("v") + faxapi::WString(1, WT('a') + child) + faxapi::WString(1, WT('0') + i);
      const DWORD value = static_cast<DWORD>(child * 100 + i);
      if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         4) != ERROR_SUCCESS) {
        return 2;
      }
    }
    RegCloseKey(key);
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(6, 0));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, WT("Shared"), 0, KEY_READ, &key), ERROR_SUCCESS);
  for (int child = 0; child < 6; ++child) {
    for (int i = 0; i < 10; ++i) {
      const faxapi::WString name =
          WT("V") + faxapi::WString(1, WT('A') + child) + faxapi::WString(1, WT('0') + i);
      DWORD value = 0;
      DWORD size = 4;
      DWORD type = 0;
      ASSERT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                 &size),
                ERROR_SUCCESS);
      EXPECT_EQ(value, static_cast<DWORD>(child * 100 + i));
    }
  }
  RegCloseKey(key);
}

}  // namespace
