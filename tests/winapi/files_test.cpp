/*
 * Checks the Win32 file calls for opening, seeking, copying, listing and stamping files against
 * the host's own file system. Apart from the pure time conversions, the tests build a
 * ScopedMachine, prepare or inspect files through std::filesystem under its drive_c(), and reach
 * the same files through "C:\\" paths, so the two views check each other. Put and Get work on the
 * host side, while List and NameOf gather what the find calls return. Where an error code matters
 * it is read straight after the call under test, before another call can replace it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "support/scoped_machine.h"
#include "support/wine_differences.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;

// Parents are made first because an ofstream creates no folders. An existing file is truncated,
// and the temporary stream closes at the end of the statement, so the bytes are on the host before
// the next call looks for them.
void Put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// A missing file reads as "", just like an empty one, so a caller that must tell them apart asks
// fs::exists first, as CreationDispositions does.
std::string Get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

faxapi::WString NameOf(const WIN32_FIND_DATAW& data) { return data.cFileName; }

// Returns the names in the order the find calls deliver them. A search that fails at once gives an
// empty vector without saying why, so tests that care about the error call FindFirstFileW
// themselves.
std::vector<faxapi::WString> List(const faxapi::WString& pattern) {
  std::vector<faxapi::WString> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already filled in the first entry, so the name is taken before
  // FindNextFileW overwrites the data.
  do names.push_back(NameOf(data));
  while (FindNextFileW(find, &data));
  // The loop ends on any failure; this error tells a finished listing from a broken one. It must
  // be read before FindClose, which may set an error of its own.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  return names;
}

// One row of the table: the disposition, whether File.txt holding "old" is there beforehand, and
// the outcome. CREATE_ALWAYS on an existing file, for instance, opens it, leaves
// ERROR_ALREADY_EXISTS although the call succeeded, and empties the content.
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
    // Each row gets its own machine; otherwise the file made by one row would turn a later "does
    // not exist" row into an "exists" row.
    ScopedMachine machine;
    const fs::path host = machine.drive_c() / "Data" / "File.txt";
    fs::create_directories(host.parent_path());
    if (c.exists) Put(host, "old");
    // Both folder and file differ in case from the host's "Data" and "File.txt", so the rows with
    // an existing file also show that lookup ignores case.
    HANDLE file = CreateFileW(WT("C:\\data\\file.TXT"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    // The handle was opened with share mode 0, which on Windows keeps others from opening the
    // file, so it has to be closed before Get reads the host file.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // An existing file keeps its name's case; a new one takes the case it was given.
    const fs::path made = c.exists ? host : host.parent_path() / "file.TXT";
    EXPECT_EQ(fs::exists(made) ? Get(made) : "-", c.content);
  }
}

TEST(Files, MissingFolderAndFolderTargets) {
  ScopedMachine machine;
  fs::create_directories(machine.drive_c() / "dir");
  // A missing parent folder answers ERROR_PATH_NOT_FOUND even with CREATE_ALWAYS, which makes
  // files but no folders. A missing name inside an existing folder answers ERROR_FILE_NOT_FOUND,
  // as the DeleteFileW pair at the end shows.
  EXPECT_EQ(CreateFileW(WT("C:\\none\\f"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it the folder is found
  // but access is denied.
  EXPECT_EQ(CreateFileW(WT("C:\\dir"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(WT("relative"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(WT("C:\\dir")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(WT("C:\\dir\\missing")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(WT("C:\\none\\missing")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, ReadWriteSizeAndPointer) {
  ScopedMachine machine;
  HANDLE file = CreateFileW(WT("C:\\f.bin"), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);
  char buffer[16] = {};
  EXPECT_FALSE(ReadFile(file, buffer, 4, &count, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Offset 6 lies just past "hello ", so the five bytes of "WORLD" replace "world" and the size
  // stays 11.
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(WriteFile(file, "WORLD", 5, &count, nullptr));
  // The last write left the pointer at 11, and 11 - 20 = -9 lies before the start.
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so the error code is
  // what proves the failure.
  EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 11);
  CloseHandle(file);

  file =
      CreateFileW(WT("C:\\F.BIN"), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // 16 bytes are asked for and 11 are there: the read succeeds with count 11. The buffer gets no
  // terminator, hence the string built from the count.
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &count, nullptr));  // short at the end
  EXPECT_EQ(std::string(buffer, count), "hello WORLD");
  EXPECT_FALSE(WriteFile(file, "x", 1, &count, nullptr));
  LONG high = -1;  // the distance is high:low, 64 bits
  // High -1 and low -5 together form the 64-bit distance -5, and 11 - 5 = 6. With high at 0 the
  // low half would count as 4294967291 forward. On return, high receives the upper half of the new
  // position, here 0.
  EXPECT_EQ(SetFilePointer(file, -5, &high, FILE_END), 6u);
  EXPECT_EQ(high, 0);
  ASSERT_TRUE(ReadFile(file, buffer, 5, &count, nullptr));
  EXPECT_EQ(std::string(buffer, count), "WORLD");
  CloseHandle(file);
  EXPECT_FALSE(ReadFile(file, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteFileW(WT("C:\\f.bin")));
  EXPECT_FALSE(fs::exists(machine.drive_c() / "f.bin"));
}

// A handle's pointer to the start again, after each way it can have moved since the open.
TEST(Files, PointerToTheStartAfterTheHandleMovedIt) {
  ScopedMachine machine;
  Put(machine.drive_c() / "f.bin", "0123456789");
  const auto open = [] {
    return CreateFileW(WT("C:\\f.bin"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       0, nullptr);
  };
  // Advances the pointer by the bytes read. A failed read gives "?", which differs from the file's
  // digits and from the "" of a read at the end.
  const auto read_two = [](HANDLE file) {
    char buffer[2] = {};
    DWORD count = 0;
    return ReadFile(file, buffer, 2, &count, nullptr) ? std::string(buffer, count) : "?";
  };
  // Each move confirms its own effect, so a row cannot pass without having moved the pointer as
  // named. They leave it at 0, 2, 1, 7, 9 and 2 in turn.
  const struct {
    const char* name;
    std::function<bool(HANDLE)> move;
  } cases[] = {
      {"nothing", [](HANDLE) { return true; }},
      {"read", [&](HANDLE file) { return read_two(file) == "01"; }},
      {"written",
       [](HANDLE file) {
         DWORD count = 0;
         // Writes the "0" that already stands there, so the later rows still find "01" at the
         // start.
         return WriteFile(file, "0", 1, &count, nullptr) && count == 1;
       }},
      {"set", [](HANDLE file) { return SetFilePointer(file, 7, nullptr, FILE_BEGIN) == 7; }},
      {"set from the end", [](HANDLE file) { return SetFilePointer(file, -1, nullptr, FILE_END) == 9; }},
      {"set to the start and read",
       [&](HANDLE file) {
         return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && read_two(file) == "01";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE file = open();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(c.move(file));
    // The position is checked three ways: by the answer of the move, by a move of zero from the
    // current place, which only asks for the pointer, and by the bytes the next read really
    // delivers.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 0u);
    EXPECT_EQ(read_two(file), "01");
    CloseHandle(file);
  }
}

TEST(Files, CopyKeepsTheLastWriteTime) {
  ScopedMachine machine;
  Put(machine.drive_c() / "src.txt", "content");
  // Two days back, so that a copy stamped with the time of copying could not pass for one that
  // kept the source's time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(machine.drive_c() / "src.txt", old_time);
  Put(machine.drive_c() / "dst.txt", "previous");
  // TRUE makes an existing target an error, and the refused copy must leave its content alone.
  EXPECT_FALSE(CopyFileW(WT("C:\\src.txt"), WT("C:\\dst.txt"), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Get(machine.drive_c() / "dst.txt"), "previous");
  ASSERT_TRUE(CopyFileW(WT("C:\\src.txt"), WT("C:\\dst.txt"), FALSE));
  EXPECT_EQ(Get(machine.drive_c() / "dst.txt"), "content");
  // Compared with the time stored for the source, not with old_time, because a file system may
  // keep times more coarsely than the clock.
  EXPECT_EQ(fs::last_write_time(machine.drive_c() / "dst.txt"),
            fs::last_write_time(machine.drive_c() / "src.txt"));
  // The names differ only in case and mean one file. Emptying the target before reading the source
  // would destroy the content, so it is read again afterwards.
  EXPECT_FALSE(CopyFileW(WT("C:\\src.txt"), WT("C:\\SRC.txt"), FALSE));  // onto itself
  EXPECT_EQ(Get(machine.drive_c() / "src.txt"), "content");
  EXPECT_FALSE(CopyFileW(WT("C:\\missing"), WT("C:\\x"), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileW(WT("C:\\src.txt"), WT("C:\\none\\x"), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, Folders) {
  ScopedMachine machine;
  EXPECT_TRUE(CreateDirectoryW(WT("C:\\TolvaData"), nullptr));
  EXPECT_FALSE(CreateDirectoryW(WT("C:\\tolvadata"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // One call makes one level: with "a" missing, "b" has no parent.
  EXPECT_FALSE(CreateDirectoryW(WT("C:\\a\\b"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // The answer is the attribute bit, 16, and not TRUE, so callers must test for non-zero. Other
  // case and a trailing backslash are accepted.
  EXPECT_EQ(PathIsDirectoryW(WT("C:\\TOLVADATA\\")), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(PathIsDirectoryW(WT("C:\\")), static_cast<BOOL>(FILE_ATTRIBUTE_DIRECTORY));
  Put(machine.drive_c() / "file", "x");
  EXPECT_FALSE(PathIsDirectoryW(WT("C:\\file")));
  EXPECT_FALSE(PathIsDirectoryW(WT("C:\\missing")));
}

TEST(Files, ListingsAreSortedByUpperCasedNameWithWildcards) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "list";
  for (const char* name : {"b.json", "A.json", "c.txt", ".hidden", "_x.json", "ab"}) {
    Put(folder / name, "1234");
  }
  fs::create_directories(folder / "Sub");
  // Comparing upper-cased names puts "_x.json" last, since '_' (0x5F) follows 'S' (0x53);
  // lower-cased it would come before the letters. "A.json" precedes "ab" because '.' (0x2E) is
  // below 'B' (0x42).
  EXPECT_EQ(List(WT("C:\\list\\*")),
            (std::vector<faxapi::WString>{WT("."), WT(".."), WT(".hidden"), WT("A.json"), WT("ab"), WT("b.json"),
                                         WT("c.txt"), WT("Sub"), WT("_x.json")}));
  EXPECT_EQ(List(WT("C:\\LIST\\*.JSON")),
            (std::vector<faxapi::WString>{WT("A.json"), WT("b.json"), WT("_x.json")}));
  // The question mark stands for one character here, so "_x.json", with two before the dot, drops
  // out.
  EXPECT_EQ(List(WT("C:\\list\\?.json")), (std::vector<faxapi::WString>{WT("A.json"), WT("b.json")}));
  EXPECT_EQ(List(WT("C:\\list\\a?")), std::vector<faxapi::WString>{WT("ab")});
  EXPECT_EQ(List(WT("C:\\list\\B.JSON")), std::vector<faxapi::WString>{WT("b.json")});
  // No dots at the root.
  const std::vector<faxapi::WString> root = List(WT("C:\\*"));
  EXPECT_NE(std::find(root.begin(), root.end(), WT("list")), root.end());
  EXPECT_EQ(std::find(root.begin(), root.end(), WT(".")), root.end());
  EXPECT_EQ(std::find(root.begin(), root.end(), WT("..")), root.end());

  WIN32_FIND_DATAW data;
  // A pattern without a match in an existing folder and a search in a missing folder give
  // different errors; the loop below shows that names without wildcards follow the second rule
  // too, however many levels are missing.
  EXPECT_EQ(FindFirstFileW(WT("C:\\list\\*.none"), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileW(WT("C:\\missing\\*"), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  for (const WCHAR* plain : {WT("C:\\missing\\c.txt"), WT("C:\\list\\missing\\deeper\\c.txt")}) {
    EXPECT_EQ(FindFirstFileW(plain, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  }
  // The folder exists, but nothing follows the backslash to search for.
  EXPECT_EQ(FindFirstFileW(WT("C:\\list\\"), &data), INVALID_HANDLE_VALUE);

  HANDLE find = FindFirstFileW(WT("C:\\list\\c.txt"), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 4u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(CloseHandle(find));  // find handles close with FindClose only
  // The refused CloseHandle must have left the search open, or this call would fail.
  EXPECT_TRUE(FindClose(find));
  find = FindFirstFileW(WT("C:\\list\\sub"), &data);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(find);
}

// A name without wildcards finds the folder as it is now, with every entry of that name without
// case in the order of the listings.
TEST(Files, PlainNamesFindTheFolderAsItIsNow) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "plain";
  Put(folder / "Case.txt", "1");
  EXPECT_EQ(List(WT("C:\\plain\\CASE.TXT")), std::vector<faxapi::WString>{WT("Case.txt")});
  // Names that differ only in case lie side by side on the stand-in's host alone.
  if (!faxapi::testing::kWindowsBuild) {
    Put(folder / "CASE.TXT", "22");
    // Upper-cased the two names are equal, so that comparison cannot order them. The expected
    // order agrees with their exact characters: 'A' (0x41) before 'a' (0x61).
    EXPECT_EQ(List(WT("C:\\plain\\case.txt")),
              (std::vector<faxapi::WString>{WT("CASE.TXT"), WT("Case.txt")}));
    fs::remove(folder / "CASE.TXT");
  }
  // The file is removed and made again under another case between searches. An answer remembered
  // from an earlier search would still find "Case.txt", or report one byte instead of three.
  fs::remove(folder / "Case.txt");
  WIN32_FIND_DATAW data;
  EXPECT_EQ(FindFirstFileW(WT("C:\\plain\\case.txt"), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  Put(folder / "cAsE.txt", "333");
  HANDLE find = FindFirstFileW(WT("C:\\plain\\CASE.txt"), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(NameOf(data), WT("cAsE.txt"));
  EXPECT_EQ(data.nFileSizeLow, 3u);
  FindClose(find);
}

TEST(Files, SymbolicLinksAreReparsePoints) {
  ScopedMachine machine;
  fs::create_directories(machine.drive_c() / "dir");
  std::error_code error;
  // The link lies inside the folder it points to, so the find call has to describe the link itself
  // rather than follow it.
  fs::create_directory_symlink(machine.drive_c() / "dir", machine.drive_c() / "dir" / "loop", error);
  if (error) FAXAPI_SKIP_ON_WINE("making a symbolic link (" + error.message() + ")");
  // Where the skip does not apply, a link that could not be made fails the test here.
  ASSERT_FALSE(error) << error.message();
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(WT("C:\\dir\\loop"), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  // dwReserved0 carries the reparse tag when the reparse attribute is set, which is why the
  // attributes are checked first.
  EXPECT_EQ(data.dwReserved0, IO_REPARSE_TAG_SYMLINK);
  FindClose(find);
}

TEST(FileTimes, SetFileTimeSetsTheLastWriteTimeInUtc) {
  ScopedMachine machine;
  Put(machine.drive_c() / "t", "x");
  // The third field is the day of the week, which SystemTimeToFileTime ignores; the 0 here comes
  // back as 5 after the round trip.
  SYSTEMTIME stamp{2023, 7, 0, 14, 21, 5, 9, 0};
  FILETIME time{};
  ASSERT_TRUE(SystemTimeToFileTime(&stamp, &time));
  HANDLE file = CreateFileW(WT("C:\\t"), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The handle needs the right to write attributes.
  FAXAPI_EXPECT_EQ_TODO_WINE(SetFileTime(file, &time, &time, &time), FALSE,
                             "a handle opened for reading sets the times");
  CloseHandle(file);
  // GENERIC_WRITE includes the right to write attributes that the first handle lacked.
  file = CreateFileW(WT("C:\\t"), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(SetFileTime(file, &time, &time, &time));
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  EXPECT_EQ(written.dwLowDateTime, time.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, time.dwHighDateTime);
  WIN32_FIND_DATAW data;
  // The find call fills the caller's data, so the search can be closed at once. This reads the
  // time by a second route, the folder entry, after GetFileTime read it through the handle.
  FindClose(FindFirstFileW(WT("C:\\t"), &data));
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
  // FILETIME counts 100-nanosecond steps from 1 January 1601, a Monday, so zero is that very
  // moment.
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
  // 1970 begins 11,644,473,600 seconds after 1601, times 10,000,000 steps a second. The high half
  // is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  EXPECT_EQ((static_cast<ULONGLONG>(file_time.dwHighDateTime) << 32) | file_time.dwLowDateTime,
            116444736000000000ull);
  SYSTEMTIME leap{2024, 2, 0, 29, 23, 59, 59, 999};
  ASSERT_TRUE(SystemTimeToFileTime(&leap, &file_time));
  ASSERT_TRUE(FileTimeToSystemTime(&file_time, &time));
  EXPECT_EQ(time.wDay, 29);
  EXPECT_EQ(time.wMilliseconds, 999);
  // Each row breaks one rule: 29 February in a common year, month 13, day 0, hour 24, a year
  // before 1601, minute 60.
  for (const SYSTEMTIME& bad :
       {SYSTEMTIME{2023, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2023, 13, 0, 1, 0, 0, 0, 0},
        SYSTEMTIME{2023, 1, 0, 0, 0, 0, 0, 0}, SYSTEMTIME{2023, 1, 0, 1, 24, 0, 0, 0},
        SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}, SYSTEMTIME{2023, 1, 0, 1, 0, 60, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay << " "
                                    << bad.wHour << ":" << bad.wMinute);
    SetLastError(0);
    // Braces evaluate their items from left to right, so the error is read after the conversion;
    // ordinary function arguments would not promise that order.
    const std::pair<BOOL, DWORD> answer{SystemTimeToFileTime(&bad, &file_time), GetLastError()};
    const std::pair<BOOL, DWORD> refused{FALSE, ERROR_INVALID_PARAMETER};
    if (bad.wMonth == 2 && bad.wDay == 29) {
      FAXAPI_EXPECT_EQ_TODO_WINE(answer, refused, "February has 29 days in every year");
    } else {
      EXPECT_EQ(answer, refused);
    }
  }
}

}  // namespace
