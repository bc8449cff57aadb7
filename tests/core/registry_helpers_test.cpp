#include "core/registry_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using testing::ScopedMachine;

const WString kKey = WT("SOFTWARE\\TOLVA\\JOBCODEv2\\Driver");

// The raw stored value, read around the helpers.
std::vector<BYTE> Stored(const WString& name, DWORD& type) {
  HKEY key = nullptr;
  std::vector<BYTE> bytes(64);
  DWORD size = static_cast<DWORD>(bytes.size());
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  EXPECT_EQ(RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes.data(), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  bytes.resize(size);
  return bytes;
}

TEST(RegistryHelpers, ValuesRoundTripWithTheirTypes) {
  ScopedMachine machine;
  ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, kKey, WT("count"), 0x12345678));
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kKey, WT("name"), WT("abc")));
  const BYTE blob[] = {0, 1, 0xFE, 0xFF, 0};
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kKey, WT("blob"), blob, sizeof blob));

  DWORD type = 0;
  EXPECT_EQ(Stored(WT("count"), type), (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(type, REG_DWORD);
  // Written without its terminator; the registry counts the one that follows the text.
  EXPECT_EQ(Stored(WT("name"), type), (std::vector<BYTE>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Stored(WT("blob"), type), std::vector<BYTE>(blob, blob + sizeof blob));
  EXPECT_EQ(type, REG_BINARY);

  DWORD count = 0;
  EXPECT_TRUE(RegistryReadDword(HKEY_CURRENT_USER, kKey, WT("count"), &count));
  EXPECT_EQ(count, 0x12345678u);
  WString name;
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, WT("NAME"), name));
  EXPECT_EQ(name, WT("abc"));
  std::vector<BYTE> bytes;
  EXPECT_TRUE(RegistryReadBinary(HKEY_CURRENT_USER, kKey, WT("blob"), bytes));
  EXPECT_EQ(bytes, std::vector<BYTE>(blob, blob + sizeof blob));

  ASSERT_TRUE(
      RegistryWriteString(HKEY_CURRENT_USER, kKey, WT("name"), WT("x")));  // replaced, shorter
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, WT("name"), name));
  EXPECT_EQ(name, WT("x"));
}

TEST(RegistryHelpers, TextEndsAtItsFirstNul) {
  ScopedMachine machine;
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kKey, WT("t"), WString(WT("ab\0cd"), 5)));
  WString text;
  EXPECT_TRUE(RegistryReadString(HKEY_CURRENT_USER, kKey, WT("t"), text));
  EXPECT_EQ(text, WT("ab"));
}

TEST(RegistryHelpers, WrongTypesEmptyValuesAndMissingOnesLeaveTheOutArgument) {
  ScopedMachine machine;
  const BYTE four[] = {1, 2, 3, 4};
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kKey, WT("four"), four, 4));
  ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, kKey, WT("dword"), 9));
  ASSERT_TRUE(RegistryWriteString(HKEY_CURRENT_USER, kKey, WT("empty"), WT("")));
  ASSERT_TRUE(RegistryWriteBinary(HKEY_CURRENT_USER, kKey, WT("nothing"), four, 0));

  DWORD number = 77;
  WString text = WT("kept");
  std::vector<BYTE> bytes = {9};
  // Each reader fails for the values of other types, empty or missing values and missing keys.
  for (const WCHAR* name : {WT("four"), WT("empty"), WT("nothing"), WT("missing")}) {
    EXPECT_FALSE(RegistryReadDword(HKEY_CURRENT_USER, kKey, name, &number));
  }
  for (const WCHAR* name : {WT("four"), WT("dword"), WT("empty"), WT("nothing"), WT("missing")}) {
    EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, kKey, name, text));
  }
  for (const WCHAR* name : {WT("dword"), WT("empty"), WT("nothing"), WT("missing")}) {
    EXPECT_FALSE(RegistryReadBinary(HKEY_CURRENT_USER, kKey, name, bytes));
  }
  for (const WCHAR* key : {WT("SOFTWARE\\Nowhere"), WT("")}) {
    EXPECT_FALSE(RegistryReadDword(HKEY_CURRENT_USER, key, WT("dword"), &number));
    EXPECT_FALSE(RegistryReadString(HKEY_CURRENT_USER, key, WT("dword"), text));
    EXPECT_FALSE(RegistryReadBinary(HKEY_CURRENT_USER, key, WT("four"), bytes));
  }
  EXPECT_EQ(number, 77u);
  EXPECT_EQ(text, WT("kept"));
  EXPECT_EQ(bytes, std::vector<BYTE>{9});
  EXPECT_FALSE(RegistryReadDword(HKEY_CURRENT_USER, kKey, WT("dword"), nullptr));
}

TEST(RegistryHelpers, EmptySubKeyAndNullDataTouchNothing) {
  ScopedMachine machine;
  const BYTE byte = 1;
  EXPECT_FALSE(RegistryWriteDword(HKEY_CURRENT_USER, WT(""), WT("v"), 1));
  EXPECT_FALSE(RegistryWriteString(HKEY_CURRENT_USER, WT(""), WT("v"), WT("x")));
  EXPECT_FALSE(RegistryWriteBinary(HKEY_CURRENT_USER, WT(""), WT("v"), &byte, 1));
  EXPECT_FALSE(RegistryWriteBinary(HKEY_CURRENT_USER, kKey, WT("v"), nullptr, 1));
  EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, WT(""), WT("v")));
  EXPECT_FALSE(std::filesystem::exists(machine.folder() / "registry"));
}

TEST(RegistryHelpers, DeleteNeedsTheKeyAndTheValue) {
  ScopedMachine machine;
  EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, WT("v")));
  ASSERT_TRUE(RegistryWriteDword(HKEY_CURRENT_USER, kKey, WT("v"), 1));
  EXPECT_TRUE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, WT("v")));
  EXPECT_FALSE(RegistryDeleteValue(HKEY_CURRENT_USER, kKey, WT("v")));
  DWORD value = 5;
  EXPECT_FALSE(RegistryReadDword(HKEY_CURRENT_USER, kKey, WT("v"), &value));
  EXPECT_EQ(value, 5u);
}

}  // namespace
}  // namespace faxapi
