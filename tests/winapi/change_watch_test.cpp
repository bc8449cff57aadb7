// What the stand-in keeps of files and folders while the change watch vouches for it: every
// change, by this process or another, direct or through the stand-in, is seen at the next call.
#include "change_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "machine.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"

namespace winapi_internal {
namespace {

namespace fs = std::filesystem;
using faxapi::testing::RunInChildren;
using faxapi::testing::ScopedMachine;

void Put(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The content as the stand-in reads it; read twice, so that the second read is the one the
// watch vouches for.
std::string Read(const fs::path& file) {
  ReadFileShared(file.string());
  const auto content = ReadFileShared(file.string());
  return content ? *content : "<none>";
}

// More notifications about folder (a watched one) than the queue holds: the ones after are lost.
void OverflowTheQueue(const fs::path& folder) {
  int limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  const std::string name = (folder / "flood").string();
  for (int i = 0; i < limit / 2 + 16; ++i) {
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    ::unlink(name.c_str());
  }
}

struct Change {
  const char* what;
  std::function<void()> make;
  const char* content;  // of the file after it
};

TEST(ChangeWatch, EveryChangeOfAStateFileIsSeenAtTheNextRead) {
  ScopedMachine machine;
  const fs::path top = machine.folder() / "state";
  const fs::path folder = top / "printers";
  const fs::path file = folder / "printer.json";
  fs::create_directories(folder);
  Put(file, "one");
  ASSERT_EQ(Read(file), "one");
  const Change changes[] = {
      {"rewritten in place", [&] { Put(file, "two"); }, "two"},
      {"rewritten with its times put back",
       [&] {
         struct stat before {};
         ::stat(file.c_str(), &before);
         Put(file, "six");
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       "six"},
      {"replaced by a rename",
       [&] {
         Put(folder / "next.tmp", "seven");
         fs::rename(folder / "next.tmp", file);
       },
       "seven"},
      {"rewritten by another process that read it first",
       [&] {
         RunInChildren(1, [&](int) {
           if (Read(file) != "seven") return 1;
           Put(file, "eight");
           return Read(file) == "eight" ? 0 : 2;
         });
       },
       "eight"},
      {"its folder replaced",
       [&] {
         fs::rename(folder, top / "old");
         fs::create_directories(folder);
         Put(file, "nine");
         fs::remove_all(top / "old");
       },
       "nine"},
      {"a folder above it replaced",
       [&] {
         fs::rename(top, machine.folder() / "old");
         fs::create_directories(folder);
         Put(file, "ten");
       },
       "ten"},
      {"removed", [&] { fs::remove(file); }, "<none>"},
      {"made again", [&] { Put(file, "eleven"); }, "eleven"},
      {"rewritten after the queue overflowed",
       [&] {
         OverflowTheQueue(folder);
         Put(file, "twelve");
       },
       "twelve"},
      {"rewritten once the queue was read again", [&] { Put(file, "thirteen"); }, "thirteen"},
  };
  for (const Change& change : changes) {
    change.make();
    EXPECT_EQ(Read(file), change.content) << change.what;
  }
}

// A file read through a link: what the link leads to is not watched, so it is looked at.
TEST(ChangeWatch, AFileReadThroughALinkIsLookedAtEachTime) {
  ScopedMachine machine;
  const fs::path outside = machine.folder() / "outside";
  fs::create_directories(outside);
  fs::create_directories(machine.folder() / "state");
  Put(outside / "target.json", "one");
  const fs::path link = machine.folder() / "state" / "link.json";
  fs::create_symlink(outside / "target.json", link);
  ASSERT_EQ(Read(link), "one");
  Put(outside / "target.json", "two");
  EXPECT_EQ(Read(link), "two");
}

// The content of a file is watched on the file itself: a change through another of its names,
// in a folder nothing watches, is seen too.
TEST(ChangeWatch, AFileRewrittenThroughAnotherNameIsSeen) {
  ScopedMachine machine;
  fs::create_directories(machine.folder() / "state");
  fs::create_directories(machine.folder() / "elsewhere");
  const fs::path file = machine.folder() / "state" / "printer.json";
  Put(file, "one");
  fs::create_hard_link(file, machine.folder() / "elsewhere" / "same.json");
  ASSERT_EQ(Read(file), "one");
  Put(machine.folder() / "elsewhere" / "same.json", "two");
  EXPECT_EQ(Read(file), "two");
}

// After an overflow, nothing that was vouched for before is trusted: the listings, the settings
// and the contents are looked at again.
TEST(ChangeWatch, AnOverflowOfTheQueueForgetsWhatItVouchedFor) {
  ScopedMachine machine;
  const fs::path data = machine.drive_c() / "Data";
  fs::create_directories(data);
  Put(data / "Report.TXT", "1");
  Put(data / "notes.txt", "first");
  machine.SetSettings(Json::Value(Json::objectValue));
  const auto found = [&] {
    return MapPath(u"C:\\data\\report.txt")->lexically_relative(machine.drive_c()).string();
  };
  for (int look = 0; look < 2; ++look) {
    ASSERT_EQ(found(), "Data/Report.TXT");
    ASSERT_EQ(Settings()->code_page, 1252u);
    ASSERT_EQ(Read(data / "notes.txt"), "first");
  }
  OverflowTheQueue(data);
  fs::rename(data / "Report.TXT", data / "REPORT.txt");
  Put(machine.folder() / "machine.json", R"({"code_page": 1250})");
  Put(data / "notes.txt", "again");
  EXPECT_EQ(found(), "Data/REPORT.txt");
  EXPECT_EQ(Settings()->code_page, 1250u);
  EXPECT_EQ(Read(data / "notes.txt"), "again");
}

// What path mapping and the file calls know of folders without a look follows every change of
// them: their replacement by a file, their access rights.
TEST(ChangeWatch, FoldersKnownWithoutALookFollowEveryChange) {
  ScopedMachine machine;
  WCHAR path[MAX_PATH] = {};
  const fs::path common = machine.drive_c() / "ProgramData";
  const auto special_folder = [&] {
    return SHGetSpecialFolderPathW(nullptr, path, CSIDL_COMMON_APPDATA, FALSE) == TRUE;
  };
  const fs::path records = common / "Records";
  fs::create_directories(records);
  const auto remove = [&](const char* name) {
    Put(records / name, "x");
    return DeleteFileW((u"C:\\ProgramData\\Records\\" + FromUtf8(name)).c_str()) == TRUE;
  };
  for (int look = 0; look < 3; ++look) {
    ASSERT_TRUE(special_folder());
    ASSERT_TRUE(remove("a"));
  }
  ::chmod(records.c_str(), 0555);
  EXPECT_FALSE(remove("b"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ::chmod(records.c_str(), 0755);
  EXPECT_TRUE(remove("b"));
  fs::remove_all(common);
  Put(common, "not a folder");
  EXPECT_FALSE(special_folder());
  fs::remove(common);
  fs::create_directories(common);
  EXPECT_TRUE(special_folder());
  // A missing file's folder, removed by another process: the path is not found.
  ASSERT_EQ(CreateFileW(u"C:\\ProgramData\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  RunInChildren(1, [&](int) { return fs::remove_all(common), 0; });
  ASSERT_EQ(CreateFileW(u"C:\\ProgramData\\missing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// Within a call that reads the queue once, a module's entry point makes calls of its own: they
// see the changes they made.
TEST(ChangeWatch, CallsFromAModuleEntryPointSeeTheirOwnChanges) {
  ScopedMachine machine;
  const fs::path data = machine.drive_c() / "Data";
  fs::create_directories(data);
  Put(data / "Old.txt", "1");
  ASSERT_EQ(*MapPath(u"C:\\data\\OLD.TXT"), data / "Old.txt");
  const WatchedCall call;
  ASSERT_EQ(*MapPath(u"C:\\data\\old.txt"), data / "Old.txt");
  const OutsideWatchedCall entry_point;
  CloseHandle(CreateFileW(u"C:\\Data\\New.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  EXPECT_EQ(*MapPath(u"C:\\data\\NEW.TXT"), data / "New.txt");
}

// The lock file kept open for a mutex name is given up when another process replaced it since:
// the two processes then exclude each other through the new file.
TEST(ChangeWatch, ALockFileReplacedByAnotherProcessIsOpenedAgain) {
  ScopedMachine machine;
  static constexpr WCHAR kName[] = u"Global\\watched lock";
  for (int use = 0; use < 3; ++use) CloseHandle(CreateMutexW(nullptr, FALSE, kName));
  ASSERT_EQ(RunInChildren(1,
                          [&](int) {
                            for (const auto& entry :
                                 fs::directory_iterator(machine.folder() / "objects")) {
                              fs::remove(entry.path());
                            }
                            CloseHandle(CreateMutexW(nullptr, FALSE, kName));
                            return 0;
                          }),
            std::vector<int>{0});
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kName);
  ASSERT_NE(mutex, nullptr);
  ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(RunInChildren(1,
                          [&](int) {
                            HANDLE other = CreateMutexW(nullptr, FALSE, kName);
                            return other && WaitForSingleObject(other, 0) == WAIT_TIMEOUT ? 0 : 1;
                          }),
            std::vector<int>{0});
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

}  // namespace
}  // namespace winapi_internal
