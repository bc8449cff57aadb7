#include "capabilities/paper_db.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/capsdb_module.h"
#include "capabilities/dummy_capsdb.h"
#include "capabilities/metadata_archive_fixture.h"
#include "capabilities/paper_size.h"
#include "storage/serial_buffer.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ArchiveFile;

constexpr char kPaperDocument[] = R"({
  "feature": "papersize", "selector": "paperselect", "default": "sizes",
  "standard_papers": {
    "a4": {"jobcmd": "PAPER=A4", "pdlcmd": 9, "logid": 40, "logstr": "A4"},
    "custompapersize": {"jobcmd": "PAPER=CUSTOM", "pdlcmd": 256, "logid": 90, "logstr": "C"},
    "synchrocut_a4": {"jobcmd": "PAPER=SC", "pdlcmd": "x", "logid": 41}
  },
  "custom_papers": {
    "custompapersize3": {"jobcmd": "PAPER=C3", "pdlcmd": 3, "logid": 93, "logstr": "C3"}
  }
})";

constexpr char kSizesDocument[] = R"({
  "standard_papers": {
    "a4": {
      "mm": {"width": 210, "height": 297, "offsetx": 4, "offsety": 5,
             "page_width": 202, "page_height": 287},
      "inch": {"width": 827, "height": 1169},
      "pixel:300x300": {"width": 2480, "height": 3508},
      "pixel:600": {"width": 4960, "height": 7016},
      "point": {"width": 595, "height": 842}
    },
    "letter": {"mm": {"width": 216, "height": 279}}
  },
  "custom_papers": {
    "custompapersize": {"mm": {"width": "w", "height": "h", "offsetx": 1, "offsety": 2},
                        "inch": {"width": "customwidth", "height": "customheight",
                                 "offsetx": 10, "offsety": 20}},
    "synchrocut_a4": {"inch": {"width": "827", "height": "cutlength"}},
    "synchrocut_customwidth": {"inch": {"width": "cutwidth", "height": "cutlength"}}
  }
})";

// Settings values as the module's value reader gives them.
struct Values {
  static WCHAR* Get(void* context, const WCHAR* name) {
    const auto& map = static_cast<Values*>(context)->map;
    const auto found = map.find(name);
    if (found == map.end()) return nullptr;
    WCHAR* text = new WCHAR[found->second.size() + 1]();
    std::copy(found->second.begin(), found->second.end(), text);
    return text;
  }
  static void Free(WCHAR* text) { delete[] text; }
  std::map<WString, WString> map;
};

void WriteText(SerialBuffer& buffer, const WString& text) { buffer.WriteWideString(text.c_str()); }

Bytes Finished(SerialBuffer& buffer) {
  EXPECT_TRUE(buffer.Finish());
  return Bytes(buffer.Content().begin(), buffer.Content().end());
}

WString Text(const WCHAR* text) { return text ? text : WT("(null)"); }

class PaperDBTest : public testing::MetadataArchiveFixture {
 protected:
  void SetUp() override {
    MetadataArchiveFixture::SetUp();
    dummy_.reset(DummyCapsDB::Create(WT("MODEL")));
    dummy_->SetValueAccess(&access_);
    WriteArchive({ArchiveFile("metadata/paper/paper.json", kPaperDocument),
                  ArchiveFile("metadata/paper/sizes.json", kSizesDocument),
                  ArchiveFile("metadata/paper/other.json", R"({"standard_papers": {
                    "b5": {"mm": {"width": 182, "height": 257}}}})")});
  }
  std::unique_ptr<PaperDB> Make() {
    return std::unique_ptr<PaperDB>(PaperDB::Create(config_, &lock_, printer_.get(), dummy_.get()));
  }
  Bytes CacheFile(const WString& name) {
    Bytes bytes;
    LockedReadFile(CommonFolder() + WT("paper\\") + name, bytes);
    return bytes;
  }
  PaperExtent Size(PaperDB& db, const WCHAR* name, std::int32_t unit, std::int16_t h = 0,
                   std::int16_t v = 0, bool* answer = nullptr) {
    PaperExtent out{-1, -1};
    const bool ok = db.GetPaperSize(&out, nullptr, name, unit, h, v);
    if (answer) *answer = ok;
    return out;
  }

  Values values_;
  CapsValueAccess access_{&values_, &Values::Get, &Values::Free, nullptr, nullptr};
  std::unique_ptr<DummyCapsDB> dummy_;
};

TEST_F(PaperDBTest, RecordsByNameWithTheCustomPaperRecord) {
  const auto db = Make();
  ASSERT_TRUE(db);
  EXPECT_EQ(Text(db->GetFeature()), WT("papersize"));
  EXPECT_EQ(Text(db->GetSelector()), WT("paperselect"));
  EXPECT_EQ(Text(db->GetJobCmd(WT("a4"))), WT("PAPER=A4"));
  std::int32_t value = 0;
  EXPECT_TRUE(db->GetPdlCmd(WT("a4"), &value));
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(db->GetLogId(WT("a4"), &value));
  EXPECT_EQ(value, 40);
  EXPECT_EQ(Text(db->GetLogStr(WT("a4"))), WT("A4"));
  EXPECT_TRUE(db->GetPdlCmd(WT("synchrocut_a4"), &value));
  EXPECT_EQ(value, 0);  // not an integer
  EXPECT_EQ(Text(db->GetLogStr(WT("synchrocut_a4"))), WT(""));

  // Job and page-description commands of a custom paper are those of "custompapersize"; its
  // log identifier and text need its own record.
  EXPECT_EQ(Text(db->GetJobCmd(WT("custompapersize2"))), WT("PAPER=CUSTOM"));
  EXPECT_TRUE(db->GetPdlCmd(WT("custompapersize2"), &value));
  EXPECT_EQ(value, 256);
  EXPECT_FALSE(db->GetLogId(WT("custompapersize2"), &value));
  EXPECT_EQ(db->GetLogStr(WT("custompapersize2")), nullptr);
  EXPECT_TRUE(db->GetLogId(WT("custompapersize3"), &value));
  EXPECT_EQ(value, 93);
  EXPECT_EQ(Text(db->GetJobCmd(WT("custompapersize3"))), WT("PAPER=CUSTOM"));

  EXPECT_EQ(db->GetJobCmd(WT("A4")), nullptr);
  EXPECT_FALSE(db->GetPdlCmd(WT("A4"), &value));
  EXPECT_FALSE(db->GetPdlCmd(WT("a4"), nullptr));
  EXPECT_EQ(db->GetJobCmd(nullptr), nullptr);
}

TEST_F(PaperDBTest, TheCacheFilesHoldTheCompiledDocuments) {
  const auto db = Make();
  PaperExtent out{};
  ASSERT_TRUE(db->GetPaperSize(&out, nullptr, WT("a4"), kPaperUnitMillimetre, 0, 0));

  SerialBuffer paper;
  paper.Init(64);
  for (const auto* text : {WT("papersize"), WT("paperselect"), WT("sizes")}) WriteText(paper, text);
  paper.WriteUInt16(3);
  for (const auto* name : {WT("a4"), WT("custompapersize"), WT("synchrocut_a4")})
    WriteText(paper, name);
  struct Record {
    const WCHAR* jobcmd;
    std::uint32_t pdlcmd, logid;
    const WCHAR* logstr;
  };
  for (const Record& r :
       {Record{WT("PAPER=A4"), 9, 40, WT("A4")}, Record{WT("PAPER=CUSTOM"), 256, 90, WT("C")},
        Record{WT("PAPER=SC"), 0, 41, WT("")}}) {
    WriteText(paper, r.jobcmd);
    paper.WriteUInt32(r.pdlcmd);
    paper.WriteUInt32(r.logid);
    WriteText(paper, r.logstr);
  }
  paper.WriteUInt16(1);
  WriteText(paper, WT("custompapersize3"));
  WriteText(paper, WT("PAPER=C3"));
  paper.WriteUInt32(3);
  paper.WriteUInt32(93);
  WriteText(paper, WT("C3"));
  EXPECT_EQ(CacheFile(WT("paper.dat")), Finished(paper));
  EXPECT_EQ(LockedGetFileStamp(CommonFolder() + WT("paper\\paper.dat")), ArchiveTime());

  // Units mm, inch, point, then the pixel units of the first standard paper in its order.
  SerialBuffer sizes;
  sizes.Init(64);
  sizes.WriteUInt16(2);
  for (std::uint16_t r : {300, 300, 600, 600}) sizes.WriteUInt16(r);
  sizes.WriteUInt16(2);
  WriteText(sizes, WT("a4"));
  WriteText(sizes, WT("letter"));
  const std::vector<std::vector<std::int32_t>> rows = {
      {210, 297, 4, 5, 202, 287}, {827, 1169, 0, 0, 0, 0},  {595, 842, 0, 0, 0, 0},
      {2480, 3508, 0, 0, 0, 0},   {4960, 7016, 0, 0, 0, 0}, {216, 279, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0},         {0, 0, 0, 0, 0, 0},       {0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0}};
  for (const auto& row : rows) {
    for (std::int32_t value : row) sizes.WriteUInt32(static_cast<std::uint32_t>(value));
  }
  sizes.WriteUInt16(3);
  for (const auto* name :
       {WT("custompapersize"), WT("synchrocut_a4"), WT("synchrocut_customwidth")}) {
    WriteText(sizes, name);
  }
  struct Entry {
    const WCHAR *width, *height;
    std::uint32_t x, y;
  };
  const Entry none{WT(""), WT(""), 0, 0};
  for (const Entry& e :
       {Entry{WT("w"), WT("h"), 1, 2}, Entry{WT("customwidth"), WT("customheight"), 10, 20}, none,
        none, none, none, Entry{WT("827"), WT("cutlength"), 0, 0}, none, none, none, none,
        Entry{WT("cutwidth"), WT("cutlength"), 0, 0}, none, none, none}) {
    WriteText(sizes, e.width);
    WriteText(sizes, e.height);
    sizes.WriteUInt32(e.x);
    sizes.WriteUInt32(e.y);
  }
  EXPECT_EQ(CacheFile(WT("sizes.dat")), Finished(sizes));

  // Another table keeps its own file.
  ASSERT_TRUE(db->GetPaperSize(&out, WT("other"), WT("b5"), kPaperUnitMillimetre, 0, 0));
  EXPECT_EQ(out.width, 182);
  EXPECT_FALSE(CacheFile(WT("other.dat")).empty());
  EXPECT_FALSE(CacheFile(WT("sizes.dat")).empty());
}

TEST_F(PaperDBTest, StandardSizesPageSizesAndOffsetsByUnit) {
  const auto db = Make();
  struct Case {
    std::int32_t unit;
    std::int16_t h, v;
    bool found;
    PaperExtent size;
  };
  const Case cases[] = {
      {kPaperUnitMillimetre, 0, 0, true, {210, 297}},
      {kPaperUnitInch, 0, 0, true, {827, 1169}},
      {kPaperUnitPoint, 0, 0, true, {595, 842}},
      {kPaperUnitPixel, 300, 300, true, {2480, 3508}},
      {kPaperUnitPixel, 300, -1, true, {2480, 3508}},
      {kPaperUnitPixel, 600, -1, true, {4960, 7016}},
      {kPaperUnitPixel, 600, 600, true, {4960, 7016}},
      {kPaperUnitPixel, 300, 600, false, {0, 0}},
      {7, 0, 0, true, {210, 297}},  // counts as millimetres
  };
  for (const Case& c : cases) {
    bool answer = false;
    const PaperExtent size = Size(*db, WT("a4"), c.unit, c.h, c.v, &answer);
    EXPECT_EQ(answer, c.found) << c.unit << " " << c.h << "x" << c.v;
    EXPECT_EQ(size.width, c.size.width) << c.unit << " " << c.h << "x" << c.v;
    EXPECT_EQ(size.height, c.size.height) << c.unit << " " << c.h << "x" << c.v;
  }
  PaperExtent out{};
  ASSERT_TRUE(db->GetPageSize(&out, WT(""), WT("a4"), kPaperUnitMillimetre, 0, 0));
  EXPECT_EQ(out.width, 202);
  EXPECT_EQ(out.height, 287);
  ASSERT_TRUE(db->GetOffset(&out, WT("sizes"), WT("a4"), kPaperUnitMillimetre, 0, 0));
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 5);
  // A paper lacking a unit still has its row, of zeros.
  ASSERT_TRUE(db->GetOffset(&out, nullptr, WT("letter"), kPaperUnitInch, 0, 0));
  EXPECT_EQ(out.width, 0);
  bool answer = true;
  const PaperExtent unknown = Size(*db, WT("b4"), kPaperUnitMillimetre, 0, 0, &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(unknown.width, 0);
  EXPECT_EQ(unknown.height, 0);
  EXPECT_FALSE(db->GetPaperSize(nullptr, nullptr, WT("a4"), 0, 0, 0));
  EXPECT_FALSE(db->GetPaperSize(&out, WT("missing"), WT("a4"), 0, 0, 0));
  // A table name that would lead the cache file out of its folder names no table.
  for (const WCHAR* table : {WT("..\\sizes"), WT("../sizes"), WT("C:sizes"), WT("..")}) {
    EXPECT_FALSE(db->GetPaperSize(&out, table, WT("a4"), 0, 0, 0));
  }
}

TEST_F(PaperDBTest, CustomSizesFromTheSettings) {
  // Records 1 and 2 are too short or unnamed; the third is custompapersize3.
  values_.map[WT("custompapersize_setting")] =
      WT("a:b:1:2:3;x:y:11:12:13:14;c:d:850:1100:2159:2794");
  values_.map[WT("customwidth")] = WT("500");
  values_.map[WT("customheight")] = WT("700");
  values_.map[WT("cutwidth")] = WT("610");
  values_.map[WT("cutlength")] = WT("900");
  const auto db = Make();
  struct Case {
    const WCHAR* name;
    std::int32_t unit;
    std::int16_t h, v;
    bool answer;
    PaperExtent size;
  };
  const Case cases[] = {
      {WT("custompapersize3"), kPaperUnitInch, 0, 0, true, {850, 1100}},
      {WT("custompapersize3"), kPaperUnitMillimetre, 0, 0, true, {2159, 2794}},
      {WT("custompapersize3"), kPaperUnitPixel, 300, -1, true, {2550, 3300}},
      {WT("custompapersize2"), kPaperUnitInch, 0, 0, true, {11, 12}},
      {WT("custompapersize1"), kPaperUnitInch, 0, 0, false, {0, 0}},  // 5 fields
      {WT("custompapersize4"), kPaperUnitInch, 0, 0, false, {0, 0}},
      // "custompapersize" itself is looked up as any other paper: its entry names the items.
      {WT("custompapersize"), kPaperUnitInch, 0, 0, true, {500, 700}},
      {WT("synchrocut_a4"), kPaperUnitInch, 0, 0, true, {827, 900}},
      {WT("synchrocut_a4"), kPaperUnitPixel, 200, 100, true, {1654, 900}},
      {WT("synchrocut_customwidth"), kPaperUnitInch, 0, 0, true, {610, 900}},
  };
  for (const Case& c : cases) {
    bool answer = false;
    const PaperExtent size = Size(*db, c.name, c.unit, c.h, c.v, &answer);
    const std::string trace(c.name, c.name + WStringView(c.name).size());
    EXPECT_EQ(answer, c.answer) << trace << " " << c.unit;
    EXPECT_EQ(size.width, c.size.width) << trace << " " << c.unit;
    EXPECT_EQ(size.height, c.size.height) << trace << " " << c.unit;
  }
  // Page size: the custom size less twice the offsets of the "custompapersize" entry.
  PaperExtent out{};
  ASSERT_TRUE(db->GetPageSize(&out, nullptr, WT("custompapersize3"), kPaperUnitInch, 0, 0));
  EXPECT_EQ(out.width, 850 - 20);
  EXPECT_EQ(out.height, 1100 - 40);
  ASSERT_TRUE(db->GetOffset(&out, nullptr, WT("custompapersize3"), kPaperUnitMillimetre, 0, 0));
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.height, 2);

  values_.map[WT("customwidth")] = WT("50x");  // not a decimal integer: the computation ends
  bool answer = true;
  const PaperExtent size = Size(*db, WT("custompapersize"), kPaperUnitInch, 0, 0, &answer);
  EXPECT_FALSE(answer);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
}

TEST_F(PaperDBTest, AStaleOrBrokenCacheIsBuiltAnew) {
  const WString path = CommonFolder() + WT("paper\\paper.dat");
  EXPECT_EQ(Text(Make()->GetJobCmd(WT("a4"))), WT("PAPER=A4"));
  const Bytes built = CacheFile(WT("paper.dat"));
  SerialBuffer other;
  other.Init(64);
  for (const auto* text : {WT("f"), WT("s"), WT("sizes")}) WriteText(other, text);
  other.WriteUInt16(1);
  WriteText(other, WT("a4"));
  WriteText(other, WT("CACHED"));
  other.WriteUInt32(1);
  other.WriteUInt32(2);
  WriteText(other, WT("x"));
  other.WriteUInt16(0);
  const Bytes cached = Finished(other);
  Bytes broken = cached;
  broken[6] ^= 1;
  const Bytes short_content(cached.begin(), cached.end() - 6);  // no custom count

  ASSERT_TRUE(LockedWriteFile(path, cached));
  ASSERT_TRUE(LockedSetFileStamp(path, ArchiveTime()));
  EXPECT_EQ(Text(Make()->GetJobCmd(WT("a4"))), WT("CACHED"));  // a current cache is used

  struct Case {
    const char* name;
    Bytes content;
    DateTimeStamp time;
  };
  const Case cases[] = {{"time differs", cached, {2020, 1, 1, 0, 0, 0}},
                        {"checksum fails", broken, ArchiveTime()},
                        {"short content", short_content, ArchiveTime()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(LockedWriteFile(path, c.content));
    ASSERT_TRUE(LockedSetFileStamp(path, c.time));
    EXPECT_EQ(Text(Make()->GetJobCmd(WT("a4"))), WT("PAPER=A4"));
    EXPECT_EQ(CacheFile(WT("paper.dat")), built);
    EXPECT_EQ(LockedGetFileStamp(path), ArchiveTime());
  }
}

TEST_F(PaperDBTest, WithoutTheDocumentEveryOperationFailsAndTriesAgain) {
  WriteArchive({ArchiveFile("metadata/paper/sizes.json", kSizesDocument)}, {2020, 2, 2, 2, 2, 2});
  const auto db = Make();
  EXPECT_EQ(db->GetFeature(), nullptr);
  PaperExtent out{};
  EXPECT_FALSE(db->GetPaperSize(&out, WT("sizes"), WT("a4"), 0, 0, 0));
  WriteArchive({ArchiveFile("metadata/paper/paper.json", kPaperDocument),
                ArchiveFile("metadata/paper/sizes.json", kSizesDocument)},
               {2020, 3, 3, 3, 3, 3});
  EXPECT_EQ(Text(db->GetFeature()), WT("papersize"));
  EXPECT_TRUE(db->GetPaperSize(&out, nullptr, WT("a4"), 0, 0, 0));
}

TEST(PaperSizeCreate, NeedsANameALockAndAPrinter) {
  ModuleLock lock;
  auto* printer = reinterpret_cast<PrinterHandle*>(&lock);  // never used
  EXPECT_THROW(PaperSize::Create(nullptr, &lock, printer, nullptr), std::invalid_argument);
  EXPECT_THROW(PaperSize::Create(WT("t"), nullptr, printer, nullptr), std::invalid_argument);
  EXPECT_THROW(PaperSize::Create(WT("t"), &lock, nullptr, nullptr), std::invalid_argument);
  std::unique_ptr<PaperSize> table(PaperSize::Create(WT("t"), &lock, printer, nullptr));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->name(), WT("t"));
}

TEST(PaperDecimalInteger, TheWholeTextMustBeAnInteger) {
  EXPECT_EQ(ParseDecimalInteger(WT("850")), 850);
  EXPECT_EQ(ParseDecimalInteger(WT("-12")), -12);
  EXPECT_EQ(ParseDecimalInteger(WT("2147483647")), 2147483647);
  EXPECT_EQ(ParseDecimalInteger(WT("-2147483648")), -2147483647 - 1);
  for (const WCHAR* text :
       {WT(""), WT("-"), WT("8 "), WT(" 8"), WT("8.5"), WT("+8"), WT("2147483648"), WT("0x10")}) {
    EXPECT_FALSE(ParseDecimalInteger(text));
  }
  EXPECT_FALSE(ParseDecimalInteger(nullptr));
}

}  // namespace
}  // namespace faxapi
