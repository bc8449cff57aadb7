/*
 * Runs the path mutexes and the Locked file functions against a ScopedMachine, whose drive C is a
 * host folder. Calls go in with Windows paths, and std::filesystem checks the outcome under
 * drive_c(), past the mutexes. Threads and child processes contend for one path to show that holds
 * exclude, nest and survive a killed owner. The other tests pin down what a caller gets back when
 * a file is missing, empty or owned by someone else, or when its mutex cannot be made.
 */
#include "core/locked_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/path_mutex.h"
#include "core/security_descriptor.h"
#include "support/accounts.h"
#include "support/child_processes.h"
#include "support/scoped_machine.h"
#include "tokens.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::RunInChildren;
using testing::ScopedMachine;
using testing::StartChild;
using testing::WaitChild;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Goes straight to the host file system, past the path's mutex. Opening for output truncates, so
// an existing file is replaced.
void Put(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// Whether another thread finds the mutex of that name free.
bool FreeForOtherThread(const WString& name) {
  bool free = false;
  // A mutex lets its owning thread in again, so a wait on the calling thread would succeed even
  // during the caller's own hold.
  std::thread([&] {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    free = WaitForSingleObject(mutex, 0) == WAIT_OBJECT_0;
    // Has to run on the thread that acquired the mutex; ending the thread without it would leave
    // the mutex abandoned.
    if (free) ReleaseMutex(mutex);
    CloseHandle(mutex);
  }).join();
  return free;
}

TEST(PathMutex, IsNamedAfterThePathWithForwardSlashes) {
  ScopedMachine machine;
  const PathMutexHold hold(WT("C:\\ProgramData\\a\\b.json"));
  ASSERT_TRUE(hold.held());
  // The path's separators are turned, but the backslash after Global stays, since it divides the
  // namespace from the name.
  EXPECT_FALSE(FreeForOtherThread(WT("Global\\C:/ProgramData/a/b.json")));
  // A folder's mutex keeps its trailing separator.
  EXPECT_TRUE(FreeForOtherThread(WT("Global\\C:/ProgramData/a/b.json/")));
  EXPECT_TRUE(FreeForOtherThread(WT("Global\\C:/ProgramData/a")));
}

TEST(PathMutex, ThreadsExcludeEachOtherAndAThreadMayHoldItAgain) {
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\counter");
  // A plain int, so only the mutex keeps the four threads from overwriting each other's
  // increments.
  int counter = 0;
  std::atomic<bool> overlapped{false};
  std::atomic<int> inside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        const PathMutexHold outer(path);
        const PathMutexHold inner(path);  // nests within the thread's own hold
        // fetch_add returns the count before the addition, so anything but 0 means another thread
        // is inside as well.
        if (!outer.held() || !inner.held() || inside.fetch_add(1) != 0) overlapped = true;
        const int seen = counter;
        // Widens the gap between reading and writing back, so that missing exclusion would show as
        // a lost increment.
        std::this_thread::yield();
        counter = seen + 1;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, 400);
  // A nested mutex is free only after as many releases as acquisitions, so this shows that both
  // holds gave theirs back.
  EXPECT_TRUE(FreeForOtherThread(WT("Global\\C:/ProgramData/counter")));
}

TEST(PathMutex, ProcessesIncrementingOneCounterFileLoseNoIncrement) {
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\TOLVA_DRV\\counter.txt");
  constexpr int kProcesses = 6;
  constexpr int kIncrements = 40;
  // Each child's return value becomes its entry in codes: 1 means no hold, 2 a failed write, 0
  // success.
  const auto codes = RunInChildren(kProcesses, [&](int) {
    for (int i = 0; i < kIncrements; ++i) {
      // The read and the write are one hold; each nests its own hold inside it.
      const PathMutexHold hold(path);
      if (!hold.held()) return 1;
      Bytes bytes;
      // The first process to get here finds no file, starts from 0 and writes 1.
      int value = 0;
      if (LockedReadFile(path, bytes)) value = std::stoi(std::string(bytes.begin(), bytes.end()));
      if (!LockedWriteFile(path, BytesOf(std::to_string(value + 1)))) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
  Bytes bytes;
  ASSERT_TRUE(LockedReadFile(path, bytes));
  // 6 processes times 40 increments make 240; a read outside the hold would let two processes
  // write the same number.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::to_string(kProcesses * kIncrements));
}

TEST(PathMutex, AProcessKilledWhileHoldingItLeavesTheOthersWorking) {
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\record");
  // Carries one byte from the child once it has tried for the mutex, so that the kill cannot come
  // before the hold.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int holder = StartChild([&] {
    const PathMutexHold hold(path);
    [[maybe_unused]] auto written = ::write(ready[1], hold.held() ? "1" : "0", 1);
    ::pause();
    return 0;
  });
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, '1');
  EXPECT_FALSE(FreeForOtherThread(WT("Global\\C:/ProgramData/record")));
  ::kill(holder, SIGKILL);
  // A child ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);

  // The first wait after the kill is told the mutex was abandoned, and still acquires it.
  EXPECT_TRUE(LockedWriteFile(path, BytesOf("after")));
  HANDLE mutex = OpenPathMutex(WT("C:/ProgramData/record"));
  // The write above used up the abandoned state and released the mutex, so this wait gives
  // WAIT_OBJECT_0 rather than WAIT_ABANDONED.
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  EXPECT_EQ(RunInChildren(2, [&](int) { return LockedWriteFile(path, BytesOf("child")) ? 0 : 1; }),
            (std::vector<int>{0, 0}));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(LockedFiles, WriteMakesTheFoldersAndReadGivesTheBytesBack) {
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\a\\b\\c.bin");
  // The zeros and 0xFF would expose a read or write that stops at a terminator or converts text.
  const Bytes content = {0, 1, 2, 0xFF, 0};
  ASSERT_TRUE(LockedWriteFile(path, content));
  EXPECT_TRUE(fs::is_directory(machine.drive_c() / "ProgramData" / "a" / "b"));
  Bytes read;
  ASSERT_TRUE(LockedReadFile(WT("C:\\PROGRAMDATA\\A\\B\\C.BIN"), read));
  EXPECT_EQ(read, content);
  // One byte over five: a write that did not truncate would leave the last four behind.
  ASSERT_TRUE(LockedWriteFile(path, BytesOf("x")));  // written anew
  read.clear();
  ASSERT_TRUE(LockedReadFile(path, read));
  EXPECT_EQ(read, BytesOf("x"));
  ASSERT_TRUE(LockedWriteFile(path, Bytes()));
  EXPECT_EQ(fs::file_size(machine.drive_c() / "ProgramData" / "a" / "b" / "c.bin"), 0u);
  EXPECT_FALSE(LockedWriteFile(WT("C:\\ProgramData\\a"), BytesOf("x")));  // a folder
}

TEST(LockedFiles, AWriteThatDoesNotFitFails) {
  ScopedMachine machine;
  // Done in a child because the limit binds everything the process writes afterwards, and an
  // unprivileged process cannot raise its hard limit again.
  const auto codes = RunInChildren(1, [](int) {
    // Files of this process may not grow beyond 4 bytes, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    // Unless ignored, SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG.
    const rlimit limit{4, 4};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    // Four bytes reach the limit exactly and pass. Of the nine, four may still be stored, yet the
    // call must report failure.
    if (!LockedWriteFile(WT("C:\\fits"), BytesOf("1234"))) return 2;
    if (LockedWriteFile(WT("C:\\too_long"), BytesOf("123456789"))) return 3;
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
}

TEST(LockedFiles, ReadOfMissingAndEmptyFiles) {
  ScopedMachine machine;
  Bytes bytes = BytesOf("stale");
  // A missing file fails and also empties the buffer, so the stale bytes do not reach the caller.
  EXPECT_FALSE(LockedReadFile(WT("C:\\ProgramData\\missing"), bytes));
  EXPECT_TRUE(bytes.empty());
  Put(machine.drive_c() / "empty", "");
  // An empty file leaves the same empty buffer but succeeds; only the return value tells the two
  // apart.
  EXPECT_TRUE(LockedReadFile(WT("C:\\empty"), bytes));
  EXPECT_TRUE(bytes.empty());
}

// Writes the file as user through the platform, as any program of that user could.
void WriteAs(const char16_t* user, const WString& path, const std::string& content) {
  winapi_internal::ImpersonateUserForTesting(user);
  // Does not stop on failure, as an ASSERT would: returning here would leave the impersonation in
  // place for later calls.
  EXPECT_TRUE(LockedWriteFile(path, BytesOf(content)));
  winapi_internal::ImpersonateUserForTesting(u"");
}

TEST(LockedFiles, ATrustedReadTakesOnlyFilesOfTheSystemAdministratorsOrTheUser) {
  struct Case {
    const char16_t* writer;  // empty: the process user; null: a host program
    bool read;
  };
  const Case cases[] = {{u"", true}, {u"SYSTEM", true}, {nullptr, true}, {u"mallory", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer ? testing::SidText(winapi_internal::AccountSid(c.writer).data())
                          : "host");
    // A fresh machine per case, because writing over an existing file keeps its old owner.
    ScopedMachine machine;
    const WString path = WT("C:\\ProgramData\\shared\\value.dat");
    if (c.writer) {
      WriteAs(c.writer, path, "value");
    } else {
      Put(machine.drive_c() / "ProgramData" / "shared" / "value.dat", "value");
    }
    // The old content makes visible that a refused read empties the buffer instead of leaving it.
    Bytes bytes = BytesOf("before");
    EXPECT_EQ(LockedReadTrustedFile(path, bytes), c.read);
    EXPECT_EQ(bytes, c.read ? BytesOf("value") : Bytes());
    // The plain read takes any file.
    EXPECT_TRUE(LockedReadFile(path, bytes));
  }
  // A user's own file is trusted only by that user.
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\shared\\value.dat");
  WriteAs(u"", path, "mine");
  Bytes bytes;
  // Same file, same owner, other reader: ownership is judged against the user impersonated at the
  // time of the read.
  winapi_internal::ImpersonateUserForTesting(u"client");
  EXPECT_FALSE(LockedReadTrustedFile(path, bytes));
  winapi_internal::ImpersonateUserForTesting(u"");
  EXPECT_TRUE(LockedReadTrustedFile(path, bytes));
}

TEST(LockedFiles, AWriteWithADescriptorMakesTheFileAnewForTheWriter) {
  ScopedMachine machine;
  const WString path = WT("C:\\ProgramData\\shared\\value.dat");
  const fs::path host = machine.drive_c() / "ProgramData" / "shared" / "value.dat";
  WriteAs(u"mallory", path, "planted");
  // Wide-open permissions, like the foreign owner, would still show below if the old file were
  // reused.
  fs::permissions(host, fs::perms::all);
  const SecurityDescriptorPtr descriptor = BuildFileDescriptor(true);
  ASSERT_TRUE(descriptor);
  ASSERT_TRUE(LockedWriteFile(path, BytesOf("value"), descriptor.get()));
  EXPECT_EQ(testing::OwnerOf(path.c_str()), testing::CurrentUserSidText());
  EXPECT_EQ(fs::status(host).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  Bytes bytes;
  EXPECT_TRUE(LockedReadTrustedFile(path, bytes));
  EXPECT_EQ(bytes, BytesOf("value"));
  // Without one, a file is written over and keeps its owner.
  fs::remove(host);
  // With the earlier file removed, mallory creates this one and so owns it.
  WriteAs(u"mallory", path, "planted");
  ASSERT_TRUE(LockedWriteFile(path, BytesOf("value")));
  // The content is now the process user's, but the owner is still mallory, and the owner decides.
  EXPECT_FALSE(LockedReadTrustedFile(path, bytes));
}

TEST(LockedFiles, ExistenceIgnoresAsciiCaseAndTakesNoWildcards) {
  ScopedMachine machine;
  Put(machine.drive_c() / "ProgramData" / "Folder" / "Api_Lock", "1234");
  EXPECT_TRUE(LockedFileExists(WT("C:\\ProgramData\\Folder\\api_lock")));
  EXPECT_TRUE(LockedFileExists(WT("C:\\ProgramData\\Folder\\API_LOCK")));
  EXPECT_TRUE(LockedFileExists(WT("C:\\ProgramData\\Folder")));
  // Taken as a pattern, the star would match Api_Lock.
  EXPECT_FALSE(LockedFileExists(WT("C:\\ProgramData\\Folder\\*")));
  EXPECT_FALSE(LockedFileExists(WT("C:\\ProgramData\\Folder\\api_lock?")));
  EXPECT_FALSE(LockedFileExists(WT("C:\\ProgramData\\Folder\\api_multijob")));
  EXPECT_FALSE(LockedFileExists(WT("api_lock")));
  EXPECT_TRUE(LockedDeleteFile(WT("C:\\ProgramData\\Folder\\api_lock")));
  EXPECT_FALSE(LockedFileExists(WT("C:\\ProgramData\\Folder\\api_lock")));
  EXPECT_FALSE(LockedDeleteFile(WT("C:\\ProgramData\\Folder\\api_lock")));
}

TEST(LockedFiles, DirectoryTreeAndDirectoryTest) {
  ScopedMachine machine;
  EXPECT_TRUE(LockedCreateDirectoryTree(WT("C:\\ProgramData\\TOLVA_DRV\\Driver\\_common\\")));
  EXPECT_TRUE(
      fs::is_directory(machine.drive_c() / "ProgramData" / "TOLVA_DRV" / "Driver" / "_common"));
  // Existing folders are found whatever their case, so the new one lands beneath TOLVA_DRV and no
  // second, lower-case tree appears.
  EXPECT_TRUE(LockedCreateDirectoryTree(WT("C:\\programdata\\tolva_drv\\driver\\more")));
  EXPECT_TRUE(
      fs::is_directory(machine.drive_c() / "ProgramData" / "TOLVA_DRV" / "Driver" / "more"));
  EXPECT_TRUE(LockedIsDirectory(WT("C:\\ProgramData\\TOLVA_DRV\\")));
  Put(machine.drive_c() / "file", "x");
  EXPECT_FALSE(LockedIsDirectory(WT("C:\\file")));
  // Nothing can be made below a file, so this result says nothing about success.
  EXPECT_TRUE(LockedCreateDirectoryTree(WT("C:\\file\\below")));  // always true
}

TEST(LockedFiles, ListingIsRecursiveWithForwardSlashesAndSkipsOnlyTheDotEntries) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "ProgramData" / "list";
  Put(folder / "b.txt", "");
  Put(folder / ".hidden", "");
  Put(folder / "a" / "z.txt", "");
  Put(folder / "a" / "deeper" / "y.txt", "");
  Put(folder / "c" / "x.txt", "");
  // Points back to the listed folder: followed, it would repeat the whole list under c/loop.
  fs::create_directory_symlink(folder, folder / "c" / "loop");
  // Comparing vectors also fixes the order: names are sorted within each folder, and a subfolder's
  // files stand where its name sorts, so a/deeper/y.txt and a/z.txt come before b.txt. Folders
  // themselves are not listed.
  EXPECT_EQ(LockedListFiles(WT("C:\\ProgramData\\list\\")),
            (std::vector<WString>{
                WT("C:/ProgramData/list/.hidden"), WT("C:/ProgramData/list/a/deeper/y.txt"),
                WT("C:/ProgramData/list/a/z.txt"), WT("C:/ProgramData/list/b.txt"),
                WT("C:/ProgramData/list/c/x.txt")}));
  EXPECT_TRUE(LockedListFiles(WT("C:\\ProgramData\\missing\\")).empty());
}

TEST(LockedFiles, StampsOfMissingFiles) {
  ScopedMachine machine;
  // FILETIME counts from the start of 1601, so a missing file reads as time zero.
  EXPECT_EQ(LockedGetFileStamp(WT("C:\\missing")), (DateTimeStamp{1601, 1, 1, 0, 0, 0}));
  DateTimeStamp stamp{2020, 2, 3, 4, 5, 6};
  EXPECT_FALSE(LockedQueryFileStamp(WT("C:\\missing"), stamp));
  // A failed query leaves the caller's stamp as it was.
  EXPECT_EQ(stamp, (DateTimeStamp{2020, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(LockedSetFileStamp(WT("C:\\missing"), stamp));
  EXPECT_EQ(DateTimeStamp(), (DateTimeStamp{0, 1, 1, 0, 0, 0}));
}

TEST(LockedFiles, SetStampGivesBackTheSixFields) {
  ScopedMachine machine;
  Put(machine.drive_c() / "cache.dat", "x");
  // A leap day, valid in 2024; the same day in 2023 is refused below.
  const DateTimeStamp stamp{2024, 2, 29, 23, 59, 58};
  ASSERT_TRUE(LockedSetFileStamp(WT("C:\\cache.dat"), stamp));
  EXPECT_TRUE(LockedGetFileStamp(WT("C:\\CACHE.DAT")).Equals(stamp));
  DateTimeStamp queried;
  ASSERT_TRUE(LockedQueryFileStamp(WT("C:\\cache.dat"), queried));
  EXPECT_EQ(queried, stamp);
  EXPECT_FALSE(stamp.Equals(DateTimeStamp{2024, 2, 29, 23, 59, 59}));
  // In turn: a day that 2023 lacks, month 13, hour 24, and the default stamp with its year 0.
  for (const DateTimeStamp& invalid :
       {DateTimeStamp{2023, 2, 29, 0, 0, 0}, DateTimeStamp{2024, 13, 1, 0, 0, 0},
        DateTimeStamp{2024, 1, 1, 24, 0, 0}, DateTimeStamp()}) {
    EXPECT_FALSE(LockedSetFileStamp(WT("C:\\cache.dat"), invalid));
  }
  EXPECT_EQ(LockedGetFileStamp(WT("C:\\cache.dat")), stamp);
}

TEST(LockedFiles, CopyMakesTheTargetFoldersAndKeepsTheTime) {
  ScopedMachine machine;
  Put(machine.drive_c() / "src.bin", "content");
  const DateTimeStamp stamp{2021, 6, 7, 8, 9, 10};
  ASSERT_TRUE(LockedSetFileStamp(WT("C:\\src.bin"), stamp));
  // These 14 bytes exceed the source's 7, so a copy that did not truncate would leave a tail.
  Put(machine.drive_c() / "to" / "dst.bin", "old and longer");
  ASSERT_TRUE(LockedCopyFile(WT("C:\\src.bin"), WT("C:\\to\\dst.bin")));
  ASSERT_TRUE(LockedCopyFile(WT("C:\\src.bin"), WT("C:\\new\\folder\\dst.bin")));
  for (const WString target : {WT("C:\\to\\dst.bin"), WT("C:\\new\\folder\\dst.bin")}) {
    Bytes bytes;
    ASSERT_TRUE(LockedReadFile(target, bytes));
    EXPECT_EQ(bytes, BytesOf("content"));
    EXPECT_EQ(LockedGetFileStamp(target), stamp);
  }
  EXPECT_FALSE(LockedCopyFile(WT("C:\\missing"), WT("C:\\to\\x")));
}

TEST(LockedFiles, OppositeCopiesDoNotDeadlock) {
  ScopedMachine machine;
  Put(machine.drive_c() / "a", "a");
  Put(machine.drive_c() / "b", "b");
  std::atomic<int> failures{0};
  // Each copy concerns two paths. Were the mutexes taken as source, then target, this thread could
  // hold a and wait for b while the other holds b and waits for a.
  std::thread forward([&] {
    for (int i = 0; i < 200; ++i) failures += !LockedCopyFile(WT("C:\\a"), WT("C:\\b"));
  });
  std::thread backward([&] {
    for (int i = 0; i < 200; ++i) failures += !LockedCopyFile(WT("C:\\b"), WT("C:\\a"));
  });
  // A deadlock would show as a join that never returns, not as a failed check.
  forward.join();
  backward.join();
  EXPECT_EQ(failures, 0);
}

TEST(LockedFiles, WithoutTheirMutexNothingIsDone) {
  ScopedMachine machine;
  Put(machine.drive_c() / "dir" / "file", "content");
  // A file where the mutexes' lock files belong: no mutex can be made.
  Put(machine.folder() / "objects", "");
  EXPECT_EQ(OpenPathMutex(WT("C:/dir/file")), nullptr);
  EXPECT_FALSE(PathMutexHold(WT("C:\\dir\\file")).held());
  Bytes bytes = BytesOf("untouched");
  EXPECT_FALSE(LockedReadFile(WT("C:\\dir\\file"), bytes));
  // Without the mutex the buffer is left alone, whereas a missing file empties it.
  EXPECT_EQ(bytes, BytesOf("untouched"));
  EXPECT_FALSE(LockedWriteFile(WT("C:\\new\\file"), bytes));
  // Returns true here too, though the check on the host below finds no such folder.
  EXPECT_TRUE(LockedCreateDirectoryTree(WT("C:\\made\\")));
  EXPECT_FALSE(LockedIsDirectory(WT("C:\\dir")));
  EXPECT_TRUE(LockedListFiles(WT("C:\\dir\\")).empty());
  EXPECT_FALSE(LockedFileExists(WT("C:\\dir\\file")));
  EXPECT_FALSE(LockedDeleteFile(WT("C:\\dir\\file")));
  EXPECT_FALSE(LockedCopyFile(WT("C:\\dir\\file"), WT("C:\\dir\\copy")));
  // Year 0 instead of the 1601 that a missing file gives, so the two failures can be told apart.
  EXPECT_EQ(LockedGetFileStamp(WT("C:\\dir\\file")), DateTimeStamp());
  DateTimeStamp stamp{2020, 2, 3, 4, 5, 6};
  EXPECT_FALSE(LockedQueryFileStamp(WT("C:\\dir\\file"), stamp));
  EXPECT_EQ(stamp, (DateTimeStamp{2020, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(LockedSetFileStamp(WT("C:\\dir\\file"), stamp));
  // Looked up on the host, since the Locked functions report nothing as existing in this state.
  EXPECT_FALSE(fs::exists(machine.drive_c() / "new"));
  EXPECT_FALSE(fs::exists(machine.drive_c() / "made"));
  EXPECT_FALSE(fs::exists(machine.drive_c() / "dir" / "copy"));
  EXPECT_TRUE(fs::exists(machine.drive_c() / "dir" / "file"));
}

TEST(PathTexts, SeparatorsAndTrailingCharacters) {
  EXPECT_EQ(SetPathSeparators(WT("C:\\a/b\\c"), WT('/')), WT("C:/a/b/c"));
  EXPECT_EQ(SetPathSeparators(WT("C:\\a/b\\c"), WT('\\')), WT("C:\\a\\b\\c"));
  // Only the two slashes are accepted as separators; with another character the text comes back
  // unchanged.
  EXPECT_EQ(SetPathSeparators(WT("C:\\a/b"), WT(':')), WT("C:\\a/b"));
  EXPECT_EQ(EnsureTrailingChar(WT("C:\\a"), WT('\\')), WT("C:\\a\\"));
  EXPECT_EQ(EnsureTrailingChar(WT("C:\\a\\"), WT('\\')), WT("C:\\a\\"));
  // Empty stays empty; an added separator would turn no path into the root of a drive.
  EXPECT_EQ(EnsureTrailingChar(WT(""), WT('\\')), WT(""));
}

}  // namespace
}  // namespace faxapi
