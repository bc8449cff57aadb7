#include "storage/zip_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/wide_text.h"
#include "support/scoped_machine.h"
#include "support/test_archive.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;
using testing::ArchiveFolder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::PseudoRandomBytes;
using testing::ScopedMachine;
using testing::StoredArchiveFile;
using testing::TestArchiveEntry;
using testing::WriteTestArchive;

constexpr WCHAR kArchivePath[] = WT("C:\\Archives\\test.cfz");

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string ReadHostFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  fs::path HostArchive() const { return machine_.drive_c() / "Archives" / "test.cfz"; }
  void Write(const std::vector<TestArchiveEntry>& entries) const {
    WriteTestArchive(HostArchive(), entries);
  }
  std::unique_ptr<ZipArchive> Open() const {
    auto archive = ZipArchive::Open(kArchivePath);
    EXPECT_TRUE(archive);
    return archive;
  }

  ScopedMachine machine_;
};

TEST_F(ZipArchiveTest, ListsFilesInLowerCaseWithoutFolders) {
  Write({ArchiveFolder("Metadata/"), ArchiveFile("Metadata/Config/HookModules.json", "{}"),
         ArchiveFile("metadata/config/HOOKMODULES.JSON", "second"), ArchiveFile("a.txt", "a"),
         ArchiveFile("Back\\Slash.json", "b")});
  auto archive = Open();
  EXPECT_THAT(archive->ListNames(), ElementsAre(WT("a.txt"), WT("back\\slash.json"),
                                                WT("metadata/config/hookmodules.json")));
  // Of two names that differ only in case, the first one stays.
  Bytes bytes;
  EXPECT_TRUE(archive->Read(WT("metadata/config/hookmodules.json"), bytes));
  EXPECT_EQ(bytes, BytesOf("{}"));
  const ZipEntryIndex index = archive->GetIndex();
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index.at(WT("a.txt")).entry_number, 3u);
  EXPECT_EQ(index.at(WT("metadata/config/hookmodules.json")).entry_number, 1u);
}

TEST_F(ZipArchiveTest, ReadsEntriesOfEverySizeByNameAndByPosition) {
  const std::vector<std::string> contents = {"",
                                             "x",
                                             std::string(2048, 'a'),
                                             PseudoRandomBytes(2049),
                                             PseudoRandomBytes(300000, 7),
                                             std::string(1 << 20, 'z')};
  std::vector<TestArchiveEntry> entries;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    for (const bool deflate : {true, false}) {
      TestArchiveEntry entry =
          ArchiveFile("e" + std::to_string(i) + (deflate ? ".deflated" : ".stored"), contents[i]);
      entry.deflate = deflate;
      entries.push_back(entry);
    }
  }
  Write(entries);
  auto by_search = Open();  // no index built: found by minizip's name search
  auto by_index = Open();
  const ZipEntryIndex index = by_index->GetIndex();
  ASSERT_EQ(index.size(), entries.size());
  auto by_position = Open();
  for (const TestArchiveEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const WString name(entry.name.begin(), entry.name.end());
    Bytes bytes = BytesOf("stale");
    EXPECT_TRUE(by_search->Read(name, bytes));
    EXPECT_EQ(bytes, BytesOf(entry.content));
    bytes = BytesOf("stale");
    EXPECT_TRUE(by_index->Read(name, bytes));
    EXPECT_EQ(bytes, BytesOf(entry.content));
    // A position remembered from another reader needs no search.
    bytes = BytesOf("stale");
    EXPECT_TRUE(by_position->ReadAt(index.at(name), bytes));
    EXPECT_EQ(bytes, BytesOf(entry.content));
  }
}

TEST_F(ZipArchiveTest, FindsAnEntryUnderAnyWritingOfItsName) {
  Write({ArchiveFile("Metadata/Config/Stream_Filter.json", "found")});
  for (const bool built : {false, true}) {
    auto archive = Open();
    if (built) archive->GetIndex();
    for (const WString name :
         {WT("metadata/config/stream_filter.json"), WT("METADATA\\CONFIG\\STREAM_FILTER.JSON"),
          WT("./Metadata/Config/Stream_Filter.json"), WT("/metadata\\config/stream_filter.json"),
          WT(".\\metadata\\config\\stream_filter.json")}) {
      SCOPED_TRACE(std::string(name.begin(), name.end()) + (built ? " (index)" : " (search)"));
      Bytes bytes;
      EXPECT_TRUE(archive->Read(name, bytes));
      EXPECT_EQ(bytes, BytesOf("found"));
      EXPECT_EQ(archive->GetEntryTime(name), (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
    }
  }
}

TEST_F(ZipArchiveTest, MissingEntriesAnswerNothing) {
  Write({ArchiveFile("metadata/a.json", "a"), ArchiveFolder("folder/")});
  for (const bool built : {false, true}) {
    auto archive = Open();
    if (built) archive->GetIndex();
    for (const WString name : {WT("metadata/b.json"), WT("metadata"), WT(""), WT("a.json")}) {
      Bytes bytes = BytesOf("stale");
      EXPECT_FALSE(archive->Read(name, bytes));
      EXPECT_THAT(bytes, IsEmpty());
      EXPECT_EQ(archive->GetEntryTime(name), DateTimeStamp{});
    }
  }
  // A position where no entry record starts.
  auto archive = Open();
  Bytes bytes = BytesOf("stale");
  EXPECT_FALSE(archive->ReadAt({3, 0}, bytes));
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_FALSE(archive->ReadAt({0xFFFFFF00u, 7}, bytes));
}

TEST_F(ZipArchiveTest, GivesEntryTimes) {
  auto dated = [](std::string name, std::vector<std::uint16_t> time) {
    TestArchiveEntry entry = ArchiveFile(std::move(name));
    std::copy(time.begin(), time.end(), entry.time);
    return entry;
  };
  Write({dated("old.json", {1980, 1, 1, 0, 0, 0}), dated("new.json", {2099, 12, 31, 23, 59, 58}),
         dated("mid.json", {2017, 12, 5, 10, 20, 30})});
  auto archive = Open();
  EXPECT_EQ(archive->GetEntryTime(WT("old.json")), (DateTimeStamp{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(archive->GetEntryTime(WT("NEW.json")), (DateTimeStamp{2099, 12, 31, 23, 59, 58}));
  EXPECT_EQ(archive->GetEntryTime(WT("mid.json")), (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
}

TEST_F(ZipArchiveTest, OpensOnlyZipArchives) {
  EXPECT_FALSE(ZipArchive::Open(kArchivePath));  // missing
  EXPECT_FALSE(ZipArchive::Open(WT("")));
  fs::create_directories(HostArchive().parent_path());
  WriteHostFile(HostArchive(), "");
  EXPECT_FALSE(ZipArchive::Open(kArchivePath));
  WriteHostFile(HostArchive(), "PK\x03\x04 this is not an archive at all");
  EXPECT_FALSE(ZipArchive::Open(kArchivePath));
  EXPECT_FALSE(ZipArchive::Open(WT("C:\\Archives")));  // a folder

  Write({ArchiveFile("a.json", std::string(5000, 'a'))});
  const std::string whole = ReadHostFile(HostArchive());
  WriteHostFile(HostArchive(), whole.substr(0, whole.size() - 30));  // the directory cut off
  EXPECT_FALSE(ZipArchive::Open(kArchivePath));

  // The path counts up to its first NUL.
  WriteHostFile(HostArchive(), whole);
  EXPECT_TRUE(ZipArchive::Open(WString(kArchivePath) + WT('\0') + WT("junk")));
  // Reopening one reader on another file forgets the first file's index.
  auto archive = Open();
  EXPECT_THAT(archive->ListNames(), ElementsAre(WT("a.json")));
  WriteTestArchive(machine_.drive_c() / "other.zip", {ArchiveFile("b.json")});
  EXPECT_TRUE(archive->OpenFile(WT("C:\\other.zip")));
  EXPECT_THAT(archive->ListNames(), ElementsAre(WT("b.json")));
}

TEST_F(ZipArchiveTest, DamagedEntriesAreNotRead) {
  const std::string stored = "stored content that will be damaged";
  Write({StoredArchiveFile("stored.json", stored),
         ArchiveFile("deflated.json", std::string(100000, 'q') + PseudoRandomBytes(5000)),
         StoredArchiveFile("intact.json", "intact")});
  std::string whole = ReadHostFile(HostArchive());
  // A changed byte of stored data: the checksum no longer matches.
  const std::size_t stored_at = whole.find(stored);
  ASSERT_NE(stored_at, std::string::npos);
  whole[stored_at + 3] ^= 0x20;
  // Changed bytes inside the compressed data.
  const std::size_t deflated_at = whole.find("deflated.json") + 13 + 200;
  for (std::size_t i = 0; i < 64; ++i) whole[deflated_at + i] = static_cast<char>(i * 37);
  WriteHostFile(HostArchive(), whole);
  for (const bool built : {false, true}) {
    auto archive = Open();
    if (built) archive->GetIndex();
    Bytes bytes;
    EXPECT_FALSE(archive->Read(WT("stored.json"), bytes));
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_FALSE(archive->Read(WT("deflated.json"), bytes));
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_TRUE(archive->Read(WT("intact.json"), bytes));
    EXPECT_EQ(bytes, BytesOf("intact"));
  }
}

TEST_F(ZipArchiveTest, AnEntryShorterThanItsRecordedSizeIsNotRead) {
  const std::string content = "0123456789";
  Write({StoredArchiveFile("short.json", content)});
  std::string whole = ReadHostFile(HostArchive());
  // The size in the local header and in the central directory both claim more data than follows.
  ASSERT_EQ(whole.compare(0, 4, "PK\x03\x04"), 0);
  PutLittleEndian32(whole, 22, 20);
  const std::size_t central = whole.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  PutLittleEndian32(whole, central + 24, 20);
  WriteHostFile(HostArchive(), whole);
  auto archive = Open();
  Bytes bytes;
  EXPECT_FALSE(archive->Read(WT("short.json"), bytes));
  EXPECT_THAT(bytes, IsEmpty());
}

// A small archive whose entry inflates beyond any document is refused, by name and by position;
// an entry of the largest size still reads.
TEST_F(ZipArchiveTest, AnEntryAboveTheLargestSizeIsRefused) {
  const std::size_t largest = ZipArchive::kMaxEntrySize;
  Write({ArchiveFile("largest.json", std::string(largest, '\0')),
         ArchiveFile("bomb.json", std::string(largest + 1, '\0')), ArchiveFile("small.json", "s")});
  ASSERT_LT(fs::file_size(HostArchive()), largest / 100);
  auto archive = Open();
  const ZipEntryIndex index = archive->GetIndex();
  Bytes bytes = BytesOf("stale");
  EXPECT_FALSE(archive->ReadAt(index.at(WT("bomb.json")), bytes));
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_FALSE(Open()->Read(WT("bomb.json"), bytes));
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_TRUE(archive->Read(WT("largest.json"), bytes));
  EXPECT_EQ(bytes.size(), largest);
  EXPECT_TRUE(archive->Read(WT("small.json"), bytes));
  EXPECT_EQ(bytes, BytesOf("s"));
}

TEST_F(ZipArchiveTest, KeepsLongNamesWhole) {
  // Two names of more than 260 bytes that share their first 270.
  const std::string stem = "metadata/" + std::string(261, 'n');
  Write({ArchiveFile(stem + "1.json", "one"), ArchiveFile(stem + "2.json", "two")});
  const WString wide_stem(stem.begin(), stem.end());
  for (const bool built : {false, true}) {
    auto archive = Open();
    if (built) {
      EXPECT_THAT(archive->ListNames(),
                  ElementsAre(wide_stem + WT("1.json"), wide_stem + WT("2.json")));
    }
    Bytes bytes;
    EXPECT_TRUE(archive->Read(ToUpperAscii(wide_stem) + WT("2.JSON"), bytes));
    EXPECT_EQ(bytes, BytesOf("two"));
    EXPECT_EQ(archive->GetEntryTime(wide_stem + WT("1.json")),
              (DateTimeStamp{2017, 12, 5, 10, 20, 30}));
  }
}

struct CodePageCase {
  int code_page;
  std::string stored_name;
  WString listed_name;
  WString requested_name;
};

void PrintTo(const CodePageCase& test, std::ostream* out) {
  *out << "code page " << test.code_page;
}

class ZipArchiveCodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ZipArchiveCodePageTest, NamesAndPathsAreInTheSystemCodePage) {
  const CodePageCase& test = GetParam();
  Json::Value settings(Json::objectValue);
  settings["code_page"] = test.code_page;
  ScopedMachine machine(settings);
  FAXAPI_SKIP_UNLESS_SET_UP(machine);
  // A folder name beyond ASCII that 1252 and 932 can both write.
  WriteTestArchive(machine.drive_c() / u8"Dr\u00e4ngt" / "a.cfz",
                   {ArchiveFile(test.stored_name, "named")});
  auto archive = ZipArchive::Open(WT("C:\\Dr\u00e4ngt\\a.cfz"));
  if (test.code_page == 932) {
    // "ä" has no form in 932, so the path cannot be given to minizip.
    EXPECT_FALSE(archive);
    fs::rename(machine.drive_c() / u8"Dr\u00e4ngt", machine.drive_c() / "plain");
    archive = ZipArchive::Open(WT("C:\\plain\\a.cfz"));
  }
  ASSERT_TRUE(archive);
  Bytes bytes;
  EXPECT_TRUE(archive->Read(test.requested_name, bytes));
  EXPECT_EQ(bytes, BytesOf("named"));
  EXPECT_THAT(archive->ListNames(), ElementsAre(test.listed_name));
  EXPECT_TRUE(archive->Read(test.requested_name, bytes));
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, ZipArchiveCodePageTest,
    ::testing::Values(
        // Only ASCII letters change case.
        CodePageCase{1252,
                     "Donn\xE9"
                     "es/Caf\xC9.JSON",
                     WT("donn\u00e9es/caf\u00c9.json"), WT("DONN\u00e9ES\\CAF\u00c9.json")},
        CodePageCase{932, "\x93\xFA\x96\x7B/Fax.json", WT("\u65e5\u672c/fax.json"),
                     WT("\u65e5\u672c\\FAX.json")}),
    [](const ::testing::TestParamInfo<CodePageCase>& info) {
      return "CodePage" + std::to_string(info.param.code_page);
    });

}  // namespace
}  // namespace faxapi
