#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

void Put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

std::string Get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::u16string NameOf(const WIN32_FIND_DATAW& data) { return data.cFileName; }

std::vector<std::u16string> List(const std::u16string& pattern) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do names.push_back(NameOf(data));
  while (FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

struct DispositionCase {
  DWORD disposition;
  bool exists;
  bool opens;
  DWORD error;          // after the call
  std::string content;  // of the file afterwards ("-" when there is none)
};

TEST(Files, CreationDispositions) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    ScopedMachine machine;
    const fs::path host = machine.drive_c() / "Data" / "File.txt";
    fs::create_directories(host.parent_path());
    if (c.exists) Put(host, "old");
    HANDLE file = CreateFileW(u"C:\\data\\file.TXT", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // An existing file keeps its name's case; a new one takes the case it was given.
    const fs::path made = c.exists ? host : host.parent_path() / "file.TXT";
    EXPECT_EQ(fs::exists(made) ? Get(made) : "-", c.content);
  }
}

TEST(Files, MissingFolderAndFolderTargets) {
  ScopedMachine machine;
  fs::create_directories(machine.drive_c() / "dir");
  EXPECT_EQ(CreateFileW(u"C:\\none\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFileW(u"C:\\dir", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(u"relative", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"C:\\dir"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(u"C:\\dir\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(u"C:\\none\\missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, ReadWriteSizeAndPointer) {
  ScopedMachine machine;
  HANDLE file = CreateFileW(u"C:\\f.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);
  char buffer[16] = {};
  EXPECT_FALSE(ReadFile(file, buffer, 4, &count, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(WriteFile(file, "WORLD", 5, &count, nullptr));
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 11);
  CloseHandle(file);

  file =
      CreateFileW(u"C:\\F.BIN", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));  // short at the end
  EXPECT_EQ(std::string(buffer, count), "hello WORLD");
  EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
  LONG high = -1;  // the distance is high:low, 64 bits
  EXPECT_EQ(SetFilePointer(file, -5, &high, FILE_END), 6u);
  EXPECT_EQ(high, 0);
  ASSERT_TRUE(ReadFile(file, buffer, 5, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "WORLD");
  CloseHandle(file);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteFileW(u"C:\\f.bin"));
  EXPECT_FALSE(fs::exists(machine.drive_c() / "f.bin"));
}

TEST(Files, CopyKeepsTheLastWriteTime) {
  ScopedMachine machine;
  Put(machine.drive_c() / "src.txt", "content");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(machine.drive_c() / "src.txt", old_time);
  Put(machine.drive_c() / "dst.txt", "previous");
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\dst.txt", TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Get(machine.drive_c() / "dst.txt"), "previous");
  ASSERT_TRUE(CopyFileW(u"C:\\src.txt", u"C:\\dst.txt", FALSE));
  EXPECT_EQ(Get(machine.drive_c() / "dst.txt"), "content");
  EXPECT_EQ(fs::last_write_time(machine.drive_c() / "dst.txt"), old_time);
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\SRC.txt", FALSE));  // onto itself
  EXPECT_EQ(Get(machine.drive_c() / "src.txt"), "content");
  EXPECT_FALSE(CopyFileW(u"C:\\missing", u"C:\\x", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(u"C:\\src.txt", u"C:\\none\\x", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, Folders) {
  ScopedMachine machine;
  EXPECT_TRUE(CreateDirectoryW(u"C:\\ProgramData", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\programdata", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"C:\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(PathIsDirectoryW(u"C:\\PROGRAMDATA\\"), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(PathIsDirectoryW(u"C:\\"), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  Put(machine.drive_c() / "file", "x");
  EXPECT_FALSE(PathIsDirectoryW(u"C:\\file"));
  EXPECT_FALSE(PathIsDirectoryW(u"C:\\missing"));
}

TEST(Files, ListingsAreSortedByUpperCasedNameWithWildcards) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "list";
  for (const char* name : {"b.json", "A.json", "c.txt", ".hidden", "_x.json", "ab"}) {
    Put(folder / name, "1234");
  }
  fs::create_directories(folder / "Sub");
  EXPECT_EQ(List(u"C:\\list\\*"),
            (std::vector<std::u16string>{u".", u"..", u".hidden", u"A.json", u"ab", u"b.json",
                                         u"c.txt", u"Sub", u"_x.json"}));
  EXPECT_EQ(List(u"C:\\LIST\\*.JSON"),
            (std::vector<std::u16string>{u"A.json", u"b.json", u"_x.json"}));
  EXPECT_EQ(List(u"C:\\list\\?.json"), (std::vector<std::u16string>{u"A.json", u"b.json"}));
  EXPECT_EQ(List(u"C:\\list\\a?"), std::vector<std::u16string>{u"ab"});
  EXPECT_EQ(List(u"C:\\list\\B.JSON"), std::vector<std::u16string>{u"b.json"});
  EXPECT_EQ(List(u"C:\\*"), std::vector<std::u16string>{u"list"});  // no dots at the root

  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(u"C:\\list\\*.none", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"C:\\missing\\*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(u"C:\\list\\", &data), INVALID_HANDLE_VALUE);

  HANDLE find = FindFirstFileW(u"C:\\list\\c.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 4u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(CloseHandle(find));  // find handles close with FindClose only
  EXPECT_TRUE(FindClose(find));
  find = FindFirstFileW(u"C:\\list\\sub", &data);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

// A name without wildcards finds the folder as it is now, with every entry of that name without
// case in the order of the listings.
TEST(Files, PlainNamesFindTheFolderAsItIsNow) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "plain";
  Put(folder / "Case.txt", "1");
  EXPECT_EQ(List(u"C:\\plain\\CASE.TXT"), std::vector<std::u16string>{u"Case.txt"});
  Put(folder / "CASE.TXT", "22");
  EXPECT_EQ(List(u"C:\\plain\\case.txt"), (std::vector<std::u16string>{u"CASE.TXT", u"Case.txt"}));
  fs::remove(folder / "Case.txt");
  fs::remove(folder / "CASE.TXT");
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(u"C:\\plain\\case.txt", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Put(folder / "cAsE.txt", "333");
  HANDLE find = FindFirstFileW(u"C:\\plain\\CASE.txt", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NameOf(data), u"cAsE.txt");
  EXPECT_EQ(data.nFileSizeLow, 3u);
  FindClose(find);
}

TEST(Files, SymbolicLinksAreReparsePoints) {
  ScopedMachine machine;
  fs::create_directories(machine.drive_c() / "dir");
  fs::create_directory_symlink(machine.drive_c() / "dir", machine.drive_c() / "dir" / "loop");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"C:\\dir\\loop", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(data.dwReserved0, IO_REPARSE_TAG_SYMLINK);
  FindClose(find);
}

TEST(FileTimes, SetFileTimeSetsTheLastWriteTimeInUtc) {
  ScopedMachine machine;
  Put(machine.drive_c() / "t", "x");
  SYSTEMTIME stamp{2023, 7, 0, 14, 21, 5, 9, 0};
  FILETIME time{};
  ASSERT_TRUE(SystemTimeToFileTime(&stamp, &time));
  HANDLE file = CreateFileW(u"C:\\t", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(SetFileTime(file, &time, &time, &time));  // needs write access
  CloseHandle(file);
  file = CreateFileW(u"C:\\t", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetFileTime(file, &time, &time, &time));
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  EXPECT_EQ(written.dwLowDateTime, time.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, time.dwHighDateTime);
  WIN32_FIND_DATAW data;
  FindClose(FindFirstFileW(u"C:\\t", &data));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &back));
  EXPECT_EQ(back.wYear, 2023);
  EXPECT_EQ(back.wMonth, 7);
  EXPECT_EQ(back.wDay, 14);
  EXPECT_EQ(back.wDayOfWeek, 5);  // a Friday
  EXPECT_EQ(back.wHour, 21);
  EXPECT_EQ(back.wMinute, 5);
  EXPECT_EQ(back.wSecond, 9);
}

TEST(FileTimes, Conversions) {
  FILETIME zero{0, 0};
  SYSTEMTIME time{};
  ASSERT_TRUE(FileTimeToSystemTime(&zero, &time));
  EXPECT_EQ(time.wYear, 1601);
  EXPECT_EQ(time.wMonth, 1);
  EXPECT_EQ(time.wDay, 1);
  EXPECT_EQ(time.wDayOfWeek, 1);
  SYSTEMTIME epoch{1970, 1, 0, 1, 0, 0, 0, 0};
  FILETIME file_time{};
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &file_time));
  EXPECT_EQ((static_cast<ULONGLONG>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime,
            116444736000000000ull);
  SYSTEMTIME leap{2024, 2, 0, 29, 23, 59, 59, 999};
  ASSERT_TRUE(SystemTimeToFileTime(&leap, &file_time));
  ASSERT_TRUE(FileTimeToSystemTime(&file_time, &time));
  EXPECT_EQ(time.wDay, 29);
  EXPECT_EQ(time.wMilliseconds, 999);
  for (const SYSTEMTIME& bad :
       {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2023, 13, 0, 1, 0, 0, 0, 0},
        SYSTEMTIME{2023, 1, 0, 0, 0, 0, 0, 0}, SYSTEMTIME{2023, 1, 0, 1, 24, 0, 0, 0},
        SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{2023, 1, 0, 1, 0, 60, 0, 0}}) {
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &file_time));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
