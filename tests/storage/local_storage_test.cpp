/*
 * Exercises LocalStorage, which finds, writes and caches the documents of one printer and user.
 * The fixture tests open a store over a small archive on a ScopedMachine, so a document can come
 * from the user folder on disk, from memory after a failed write, or from the archive. They call
 * the store with Windows paths and reach the same files through HostPath, which lets them change
 * the disk behind its back. GetLocalDataDocument keeps its first result, so a test has to write
 * the user's document before it first calls that method.
 */
#include "storage/local_storage.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "core/locked_file.h"
#include "storage/local_storage_read_only.h"
#include "storage/storage_folders.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;
using testing::MessageBoxes;
using testing::ScopedMachine;

// The tests write this same file through HostPath, so a change of folder or name has to be made in
// both places, or the store is given a path with no archive behind it.
constexpr WCHAR kArchivePath[] = WT("C:\\Drivers\\tolvfxmd.cfz");

// Copies by length, not up to a terminator, so a zero byte inside the text survives; one test
// below depends on that.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

using testing::HostPath;

void WriteHostFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the caller lets the store read it.
  std::ofstream(file, std::ios::binary) << content;
}

// Either kind of slash becomes a backslash, and a folder gets exactly one separator before the
// name unless it is empty. Any dot counts as an extension, even a trailing one: "name." stays as
// it is, while "localdata" becomes "localdata.json".
TEST(DocumentNames, RelativePathNormalisesTheFolderAndAddsJsonToNamesWithoutADot) {
  const struct {
    WString folder, name, relative_path;
  } cases[] = {
      {WT("gui\\config\\"), WT("localdata"), WT("gui\\config\\localdata.json")},
      {WT("gui/config"), WT("localdata"), WT("gui\\config\\localdata.json")},
      {WT(""), WT("localdata"), WT("localdata.json")},
      {WT("metadata/wording"), WT("en.txt"), WT("metadata\\wording\\en.txt")},
      {WT("a"), WT("name."), WT("a\\name.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDocumentRelativePath(c.folder, c.name), c.relative_path);
  }
  // The cache key is not the relative path: the folder keeps its own trailing backslash and a
  // slash follows it before the name.
  EXPECT_EQ(MakeDocumentCacheKey(kLocalDataFolder, kLocalDataName),
            WT("gui\\config\\/localdata.json"));
}

class LocalStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One entry can be overridden by the user's local data; the other has no copy on disk, so
    // finding it proves that the archive was asked.
    testing::WriteTestArchive(
        HostPath(WT("C:\\Drivers\\")) / "tolvfxmd.cfz",
        {ArchiveFile("gui/config/localdata.json", R"({"coverletter_date":"archived"})"),
         ArchiveFile("metadata/config/only_archived.json", R"({"from":"archive"})")});
    store_ = LocalStorage::Create(WT("Sample Driver"), WT("Fax 1"), kArchivePath, {}, WT("cfz"));
    ASSERT_TRUE(store_);
    ASSERT_TRUE(store_->GetReadOnly());
  }

  // Plain concatenation works only because the user folder ends in a backslash, which the next
  // test checks.
  WString LocalDataPath() { return store_->GetUserFolder() + WT("gui\\config\\localdata.json"); }

  // Declared before store_, so the machine is set up first and is still there when the store is
  // destroyed.
  ScopedMachine machine_;
  std::shared_ptr<LocalStorage> store_;
};

TEST_F(LocalStorageTest, TheUserFolderIsTheStorageFolderOfPrinterAndUser) {
  EXPECT_EQ(store_->GetUserFolder(),
            MakeStorageFolderPath(WT("Sample Driver"), WT("Fax 1"), false));
  EXPECT_EQ(store_->GetUserFolder().back(), WT('\\'));
}

TEST_F(LocalStorageTest, WrittenLocalDataIsReadFromDisk) {
  // The archive does hold this document, yet the answer is false: Exists does not count archived
  // documents.
  EXPECT_FALSE(store_->Exists(kLocalDataFolder, kLocalDataName));
  ASSERT_TRUE(store_->WriteLocalData(BytesOf(R"({"a":"1"})")));
  Bytes on_disk;
  ASSERT_TRUE(LockedReadFile(LocalDataPath(), on_disk));
  EXPECT_EQ(TextOf(on_disk), R"({"a":"1"})");

  // The same document in another spelling: forward slash, no trailing separator, extension written
  // out.
  EXPECT_TRUE(store_->Exists(WT("gui/config"), WT("localdata.json")));
  Bytes read;
  ASSERT_TRUE(store_->ReadFile(read, WT("gui/config"), WT("localdata"), 1));
  EXPECT_EQ(TextOf(read), R"({"a":"1"})");
  Json::Value document;
  ASSERT_TRUE(store_->ReadLocalDataDocument(document));
  EXPECT_EQ(document["a"].asString(), "1");
}

TEST_F(LocalStorageTest, AFailedWriteIsKeptInMemoryAndAnsweredFalse) {
  // A folder in the document's place: the write cannot be made.
  fs::create_directories(HostPath(store_->GetUserFolder()) / "gui" / "config" / "localdata.json");
  // False reports only that the disk write failed; the bytes are still served by the calls below.
  EXPECT_FALSE(store_->WriteLocalData(BytesOf(R"({"a":"kept"})")));
  EXPECT_TRUE(store_->Exists(kLocalDataFolder, kLocalDataName));
  Bytes read;
  ASSERT_TRUE(store_->ReadFile(read, kLocalDataFolder, kLocalDataName, 1));
  EXPECT_EQ(TextOf(read), R"({"a":"kept"})");
  Json::Value document;
  ASSERT_TRUE(store_->ReadLocalDataDocument(document));
  EXPECT_EQ(document["a"].asString(), "kept");

  // Another store of the same user never saw the bytes.
  auto other = LocalStorage::Create(WT("Sample Driver"), WT("Fax 1"), kArchivePath, {}, WT("cfz"));
  // Mode 1 keeps the archive's localdata.json out of the answer, so false here shows that the kept
  // bytes belong to the one store object.
  EXPECT_FALSE(other->ReadFile(read, kLocalDataFolder, kLocalDataName, 1));
}

TEST_F(LocalStorageTest, AFailedWriteWinsOverTheOlderFileOnDisk) {
  // A document that can be read but takes no write: a link to a kernel file, which reads as
  // empty and fails every write.
  const fs::path document = HostPath(store_->GetUserFolder()) / "gui" / "config" / "localdata.json";
  fs::create_directories(document.parent_path());
  std::error_code error;
  fs::create_symlink("/proc/version", document, error);
  if (error || !fs::exists("/proc/version")) GTEST_SKIP() << "no kernel file to link to";
  Bytes read;
  // A document of zero bytes still counts as found. Without the memory copy, the read after the
  // failed write would give this empty content again.
  ASSERT_TRUE(store_->ReadFile(read, kLocalDataFolder, kLocalDataName, 1));
  EXPECT_TRUE(read.empty());

  EXPECT_FALSE(store_->WriteLocalData(BytesOf(R"({"a":"newer"})")));
  ASSERT_TRUE(store_->ReadFile(read, kLocalDataFolder, kLocalDataName, 1));
  EXPECT_EQ(TextOf(read), R"({"a":"newer"})");
}

TEST_F(LocalStorageTest, AWriteThatSucceedsAgainDropsTheMemoryCopy) {
  const fs::path blocker = HostPath(store_->GetUserFolder()) / "gui" / "config" / "localdata.json";
  fs::create_directories(blocker);
  EXPECT_FALSE(store_->WriteLocalData(BytesOf("first")));
  // fs::remove takes away a folder only when it is empty; with the name free, the next write can
  // create a file there.
  fs::remove(blocker);
  EXPECT_TRUE(store_->WriteLocalData(BytesOf("second")));
  // The disk changes behind the store; the store reads what is there.
  WriteHostFile(blocker, "third");
  Bytes read;
  ASSERT_TRUE(store_->ReadFile(read, kLocalDataFolder, kLocalDataName, 1));
  // The three texts tell the sources apart: "first" would mean the failed write's copy was still
  // held, "second" that a successful write is cached, and "third" can only come from the disk.
  EXPECT_EQ(TextOf(read), "third");
}

TEST_F(LocalStorageTest, OnlyModeOtherThanOneFallsBackToTheArchive) {
  // Starts filled, so the check for emptiness below proves that a failed read clears the output.
  Bytes read = BytesOf("stale");
  EXPECT_FALSE(store_->ReadFile(read, WT("metadata\\config"), WT("only_archived"), 1));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(store_->Exists(WT("metadata\\config"), WT("only_archived")));
  // The capitals also show that the archive lookup ignores case, as its entry is stored under
  // "metadata/config".
  ASSERT_TRUE(store_->ReadFile(read, WT("Metadata\\Config"), WT("only_archived"), 2));
  EXPECT_EQ(TextOf(read), R"({"from":"archive"})");

  // A document on disk wins over the archive's.
  WriteHostFile(HostPath(store_->GetUserFolder()) / "metadata" / "config" / "only_archived.json",
                "local");
  ASSERT_TRUE(store_->ReadFile(read, WT("metadata/config"), WT("only_archived"), 2));
  EXPECT_EQ(TextOf(read), "local");
}

TEST_F(LocalStorageTest, ARelativePathCannotLeaveTheUserFolder) {
  // A file beside the per-user folder, in the printer's shared folder.
  const WString shared = MakeStorageFolderPath(WT("Sample Driver"), WT("Fax 1"), true);
  WriteHostFile(HostPath(shared) / "secret.json", "shared");
  Bytes read;
  // Each folder would climb to the shared folder if it were followed. "x\..\.." goes down one and
  // up two, and the last two matter because Windows drops trailing dots and spaces from path
  // parts.
  for (const WString folder : {WT(".."), WT("../"), WT("x\\..\\.."), WT(".. \\"), WT("...\\")}) {
    SCOPED_TRACE(std::string(folder.begin(), folder.end()));
    EXPECT_FALSE(store_->Exists(folder, WT("secret")));
    EXPECT_FALSE(store_->ReadFile(read, folder, WT("secret"), 1));
  }
  // The name is checked as well as the folder, and a folder with a drive is refused.
  EXPECT_FALSE(store_->ReadFile(read, WT(""), WT("..\\secret.json"), 1));
  EXPECT_FALSE(store_->ReadFile(read, WT("C:\\ProgramData"), WT("secret"), 1));
  // Dots inside a name are no parent folder.
  WriteHostFile(HostPath(store_->GetUserFolder()) / "a..b.json", "inside");
  // Here ".." is part of a longer name, so a plain search of the text for two dots would refuse a
  // valid document.
  ASSERT_TRUE(store_->ReadFile(read, WT(""), WT("a..b.json"), 1));
  EXPECT_EQ(TextOf(read), "inside");
}

TEST_F(LocalStorageTest, TheLocalDataDocumentIsCachedForTheStoresLifetime) {
  ASSERT_TRUE(store_->WriteLocalData(BytesOf(R"({"coverletter_date":"mine"})")));
  const Json::Value* document = store_->GetLocalDataDocument();
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["coverletter_date"].asString(), "mine");
  ASSERT_TRUE(store_->WriteLocalData(BytesOf(R"({"coverletter_date":"newer"})")));
  // Same pointer and same content after a newer write: a caller may hold the document while the
  // store lives, but does not see later changes through it.
  EXPECT_EQ(store_->GetLocalDataDocument(), document);
  EXPECT_EQ((*store_->GetLocalDataDocument())["coverletter_date"].asString(), "mine");
}

TEST_F(LocalStorageTest, WithoutAUserDocumentTheArchivesIsTaken) {
  // Unlike Exists and mode 1, this call falls back to the archive.
  const Json::Value* document = store_->GetLocalDataDocument();
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["coverletter_date"].asString(), "archived");
}

TEST_F(LocalStorageTest, AUserDocumentThatDoesNotParseIsShownOnceAndTheArchivesTaken) {
  FAXAPI_STAND_IN_ONLY("its message-box log");
  // The write succeeds because the bytes are not parsed on the way in; the broken text is noticed
  // when the document is read.
  ASSERT_TRUE(store_->WriteLocalData(BytesOf("{\"a\": ")));
  const Json::Value* document = store_->GetLocalDataDocument();
  EXPECT_EQ((*document)["coverletter_date"].asString(), "archived");
  // A second call must use the cached fallback. Parsing the user's text again would add a second
  // box and break the count below.
  store_->GetLocalDataDocument();

  const std::vector<Json::Value> boxes = MessageBoxes(machine_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]["caption"].asString(), "JSON Syntax Error");
  // rfind with position 0 can match only at the start, so this is a prefix test: relative path,
  // then a blank line.
  EXPECT_EQ(boxes[0]["text"].asString().rfind("gui\\config\\localdata.json\n\n", 0), 0u);
  // Something must follow the prefix, but its wording is left open.
  EXPECT_GT(boxes[0]["text"].asString().size(),
            std::string("gui\\config\\localdata.json\n\n").size());
  EXPECT_EQ(boxes[0]["type"].asUInt(), MB_TOPMOST | MB_ICONWARNING);
  EXPECT_EQ(boxes[0]["owner"].asUInt64(), 0u);
}

TEST_F(LocalStorageTest, AnEmptyUserDocumentIsAnEmptyDocumentWithoutABox) {
  FAXAPI_STAND_IN_ONLY("its message-box log");
  ASSERT_TRUE(store_->WriteLocalData({}));
  // Begins as an object, so the null check shows that the read replaced the value.
  Json::Value document(Json::objectValue);
  EXPECT_TRUE(store_->ReadLocalDataDocument(document));
  EXPECT_TRUE(document.isNull());
  // An empty user document counts as present, so the archive's "archived" value is not taken.
  EXPECT_TRUE(store_->GetLocalDataDocument()->isNull());
  EXPECT_TRUE(MessageBoxes(machine_).empty());
}

TEST_F(LocalStorageTest, TextUpToTheFirstZeroByteIsParsedWithComments) {
  std::string content = "// mine\n{\"a\":\"1\"}";
  // Appended as a single char, because a string literal with a zero inside would be cut off there
  // when added.
  content += '\0';
  content += "garbage";
  ASSERT_TRUE(store_->WriteLocalData(BytesOf(content)));
  Json::Value document;
  ASSERT_TRUE(store_->ReadLocalDataDocument(document));
  EXPECT_EQ(document["a"].asString(), "1");
}

TEST(LocalStorage, WithoutAnArchiveOnlyTheUsersOwnDocumentsAreFound) {
  ScopedMachine machine;
  auto store = LocalStorage::Create(WT("Sample Driver"), WT("Fax 1"), WT(""), {}, WT("cfz"));
  ASSERT_TRUE(store);
  Bytes read;
  EXPECT_FALSE(store->ReadFile(read, WT("metadata\\config"), WT("only_archived"), 2));
  // With no source at all the pointer is still valid and leads to a JSON null, so it can be
  // dereferenced without a check.
  EXPECT_TRUE(store->GetLocalDataDocument()->isNull());
  ASSERT_TRUE(store->WriteLocalData(BytesOf("x")));
  EXPECT_TRUE(store->ReadFile(read, kLocalDataFolder, kLocalDataName, 2));
}

TEST(LocalStorage, ExtensionNamesReachTheArchiveLayer) {
  ScopedMachine machine;
  testing::WriteTestArchive(
      HostPath(WT("C:\\Drivers\\")) / "tolvfxmd.cfz",
      {ArchiveFile("gui/config/localdata.json", R"({"a":"base","b":"base"})"),
       ArchiveFile("extension/green/gui/config/localdata.json", R"({"b":"green"})"),
       ArchiveFile("extension/green/metadata/only_green.json", "green bytes")});
  auto store = LocalStorage::Create(WT("Sample Driver"), WT("Fax 1"), kArchivePath, {WT("green")},
                                    WT("cfz"));
  const Json::Value* document = store->GetLocalDataDocument();
  // The extension's document is merged over the base by key: "a" exists only in the base and
  // stays, while "b" is in both and green wins.
  EXPECT_EQ((*document)["a"].asString(), "base");
  EXPECT_EQ((*document)["b"].asString(), "green");
  Bytes read;
  // Asked for without the "extension/green" prefix, and found although the base has no such entry.
  ASSERT_TRUE(store->ReadFile(read, WT("metadata"), WT("only_green"), 2));
  EXPECT_EQ(TextOf(read), "green bytes");
}

TEST(StorageParams, GivesNoExtensionNames) {
  const StorageParams params(nullptr, nullptr);
  EXPECT_TRUE(params.GetExtensionNames().empty());
}

}  // namespace
}  // namespace faxapi
