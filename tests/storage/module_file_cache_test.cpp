/*
 * Exercises ModuleFileCache, which copies entries of a repository archive into an extraction
 * folder and answers with the path of the copy. Path builds a new cache for each call, so no
 * member carries over and a copy is judged by what is on disk. It is kept when both its time and
 * its bytes match the repository, and is written again otherwise. An empty path stands for
 * failure, be it a missing entry, a missing repository, a refused name, or no lock or printer.
 */
#include "storage/module_file_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "capabilities/hook_fixture.h"
#include "core/locked_file.h"
#include "storage/local_storage.h"
#include "storage/local_storage_read_only.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveFile;

class ModuleFileCacheTest : public testing::HookFixture {
 protected:
  void SetUp() override {
    // GoogleTest calls only this override, so the base has to be called by hand or its preparation
    // is skipped.
    HookFixture::SetUp();
    WriteRepository({ArchiveFile("plugin.dll", "first"), ArchiveFile("notes.json", "{}")});
  }
  // An empty local name means that the copy takes the entry's own name.
  WString Path(const WString& entry, const WString& local = WT("")) {
    ModuleFileCache cache(&lock_, config_, printer_.get());
    return cache.GetLocalPath(WT(""), entry, local);
  }
  // When the file's content or status last changed: any write changes it.
  static timespec StatusChange(const fs::path& path) {
    // The modification time cannot show a rewrite, because the cache sets it to the repository's
    // time; the status change time moves even then.
    struct stat status {};
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    return status.st_ctim;
  }
  static void MoveTime(const fs::path& path, std::chrono::hours by) {
    fs::last_write_time(path, fs::last_write_time(path) + by);
  }
};

TEST_F(ModuleFileCacheTest, CopiesAnEntryOnceWithTheRepositoryTime) {
  const WString path = Path(WT("plugin.dll"));
  EXPECT_EQ(path, WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\dlz\\plugin.dll"));
  const fs::path local = ExtractionFolder() / "plugin.dll";
  EXPECT_EQ(ReadHostFile(local), "first");
  EXPECT_EQ(LockedGetFileStamp(path), LockedGetFileStamp(WT("C:\\Drv\\pl.dlz")));

  // A current copy is not written again.
  const timespec written = StatusChange(local);
  EXPECT_EQ(Path(WT("plugin.dll")), path);
  const timespec again = StatusChange(local);
  // Both parts are compared, as a rewrite within the same second would show only in the
  // nanoseconds.
  EXPECT_EQ(again.tv_sec, written.tv_sec);
  EXPECT_EQ(again.tv_nsec, written.tv_nsec);
}

// Anyone may write into the common folder: a file there with the repository's time is used only
// when it holds the entry's bytes, and never when the repository holds no such entry.
TEST_F(ModuleFileCacheTest, OnlyTheEntrysContentIsEverAnswered) {
  const WString path = Path(WT("plugin.dll"));
  ASSERT_FALSE(path.empty());
  const DateTimeStamp repository_time = LockedGetFileStamp(WT("C:\\Drv\\pl.dlz"));
  const fs::path local = ExtractionFolder() / "plugin.dll";
  // A prefix, a change of case at equal length, a longer text that starts with the entry, and
  // nothing: comparing only lengths or only the first bytes would let one of them through.
  for (const std::string planted : {"fir", "First", "first and more", ""}) {
    SCOPED_TRACE(planted);
    std::ofstream(local, std::ios::binary | std::ios::trunc) << planted;
    // Set after the write, which gives the file a new time. With differing times the copy would be
    // replaced for that reason alone, and the content check would go untested.
    ASSERT_TRUE(LockedSetFileStamp(path, repository_time));
    EXPECT_EQ(Path(WT("plugin.dll")), path);
    EXPECT_EQ(ReadHostFile(local), "first");
  }
  for (const WString name : {WT("planted.dll"), WT("sub\\planted.dll")}) {
    const WString planted = WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\dlz\\") + name;
    // These are the bytes of a real entry, so the refusal rests on the name being absent from the
    // repository.
    ASSERT_TRUE(LockedWriteFile(planted, {'f', 'i', 'r', 's', 't'}));
    ASSERT_TRUE(LockedSetFileStamp(planted, repository_time));
    EXPECT_EQ(Path(name), WT(""));
  }
}

TEST_F(ModuleFileCacheTest, AnotherTimeOnEitherSideCopiesAgain) {
  const fs::path local = ExtractionFolder() / "plugin.dll";
  const fs::path repository = DriverFolder() / "pl.dlz";
  for (const fs::path& moved : {local, repository}) {
    SCOPED_TRACE(moved.string());
    // Brings the copy up to date first, so the second round does not start from the times left by
    // the first.
    ASSERT_FALSE(Path(WT("plugin.dll")).empty());
    std::ofstream(local, std::ios::binary) << "changed";
    // Moved after the write, which would otherwise reset the local file's time. The times then
    // differ by about an hour, too much to be lost in rounding.
    MoveTime(moved, std::chrono::hours(-1));
    EXPECT_FALSE(Path(WT("plugin.dll")).empty());
    EXPECT_EQ(ReadHostFile(local), "first");
  }
}

TEST_F(ModuleFileCacheTest, TheLocalNameAndTheDocumentNameRule) {
  EXPECT_EQ(Path(WT("plugin.dll"), WT("renamed.dll")),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\dlz\\renamed.dll"));
  EXPECT_EQ(ReadHostFile(ExtractionFolder() / "renamed.dll"), "first");
  // The local name replaces the entry's name; no second copy is left under the old one.
  EXPECT_FALSE(fs::exists(ExtractionFolder() / "plugin.dll"));
  // A name without a dot is looked up with ".json".
  EXPECT_FALSE(Path(WT("notes")).empty());
  // Only the lookup gains the extension: the entry is "notes.json", but the copy is called
  // "notes".
  EXPECT_EQ(ReadHostFile(ExtractionFolder() / "notes"), "{}");
}

TEST_F(ModuleFileCacheTest, MissingEntriesAndRepositoriesGiveNoPath) {
  EXPECT_EQ(Path(WT("absent.dll")), WT(""));
  fs::remove(DriverFolder() / "pl.dlz");
  // No copy was made before the repository went, so neither a path nor a file may appear.
  EXPECT_EQ(Path(WT("plugin.dll")), WT(""));
  EXPECT_FALSE(fs::exists(ExtractionFolder() / "plugin.dll"));
}

// The names come from the driver's documents and archive: none may place a file outside the
// extraction folder, even when the archive holds an entry of that name.
TEST_F(ModuleFileCacheTest, NamesThatLeaveTheFolderAreRefused) {
  WriteRepository({ArchiveFile("../evil.dll", "evil"), ArchiveFile("..\\evil.dll", "evil"),
                   ArchiveFile("sub/plugin.dll", "inside")});
  // Covers both slashes, a climb hidden behind a sub-folder, a part with a trailing space, a
  // drive, a rooted path and the empty name.
  for (const WString name : {WT("../evil.dll"), WT("..\\evil.dll"), WT("sub\\..\\..\\evil.dll"),
                             WT(".. \\evil.dll"), WT("C:\\evil.dll"), WT("\\evil.dll"), WT("")}) {
    EXPECT_EQ(Path(name), WT(""));
  }
  EXPECT_EQ(Path(WT("plugin.dll"), WT("..\\evil.dll")), WT(""));
  // One step up from the extraction folder is the common folder, where the ".." names would land;
  // the rooted names would land at the top of the drive.
  EXPECT_FALSE(fs::exists(CommonFolder() / "evil.dll"));
  EXPECT_FALSE(fs::exists(machine_.drive_c() / "evil.dll"));
  // A sub-folder inside the folder is fine.
  ModuleFileCache cache(&lock_, config_, printer_.get());
  // The folder argument selects the entry and is repeated in the local path.
  EXPECT_FALSE(cache.GetLocalPath(WT("sub"), WT("plugin.dll"), WT("")).empty());
  EXPECT_EQ(ReadHostFile(ExtractionFolder() / "sub" / "plugin.dll"), "inside");
}

TEST_F(ModuleFileCacheTest, NothingWithoutALockOrAPrinter) {
  // The repository does hold plugin.dll here, so the empty answers come from the null pointers
  // alone.
  ModuleFileCache no_lock(nullptr, config_, printer_.get());
  EXPECT_EQ(no_lock.GetLocalPath(WT(""), WT("plugin.dll"), WT("")), WT(""));
  ModuleFileCache no_printer(&lock_, config_, nullptr);
  EXPECT_EQ(no_printer.GetLocalPath(WT(""), WT("plugin.dll"), WT("")), WT(""));
}

}  // namespace
}  // namespace faxapi
