/*
 * Answers paper questions from two sources: command and log records held in buffer_, and PaperSize
 * tables opened on demand and kept in tables_. A lookup first passes EnsureLoaded, which tries the
 * cache file and, if that fails, builds the content from the archive's JSON and parses it from
 * memory. Sizes come from a table's standard row when there is one, otherwise from current values
 * of the capabilities database. The names and texts kept here are pointers handed out by buffer_,
 * so they must be dropped whenever the buffer is reset. WritePapers and ReadPapers share one
 * layout and have to change together.
 */
#include "capabilities/paper_db.h"

#include <json/value.h>

#include <new>
#include <stdexcept>
#include <string>

#include "capabilities/capsdb_if.h"
#include "capabilities/metadata_archive.h"
#include "capabilities/metadata_cache.h"
#include "core/wide_text.h"
#include "storage/json_helper.h"

namespace faxapi {

namespace {

constexpr std::size_t kInitialCacheSize = 8192;
// The smallest paper: an empty name, and a record of two empty texts and two integers.
constexpr std::size_t kSmallestPaper = 4 + 2 * 4 + 2 * 4;
constexpr WCHAR kCustomPaper[] = WT("custompapersize");
constexpr WCHAR kCustomSetting[] = WT("custompapersize_setting");
constexpr WCHAR kSynchroCutCustomWidth[] = WT("synchrocut_customwidth");

std::int32_t NormalUnit(std::int32_t unit) {
  return unit >= kPaperUnitMillimetre && unit <= kPaperUnitPixel ? unit : kPaperUnitMillimetre;
}

// The content holds a count, then the names, then the records in the same order, so index i means
// the same paper in both vectors.
bool ReadPapers(SerialBuffer& buffer, std::vector<const WCHAR*>& names,
                std::vector<PaperDB::Data>& records) {
  std::uint16_t count = 0;
  // A paper takes at least 20 bytes, so with 100 bytes left a count of 6 is refused. This bounds
  // the two reserves before any item has been read.
  if (!buffer.ReadUInt16(count) || count > buffer.Remaining() / kSmallestPaper) return false;
  names.reserve(count);
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const WCHAR* name = buffer.ReadWideString();
    if (!name) return false;
    names.push_back(name);
  }
  for (std::size_t i = 0; i < count; ++i) {
    PaperDB::Data record{};
    // Signed numbers travel as their 32-bit pattern: -1 is written as 0xFFFFFFFF and the cast
    // below turns it back into -1.
    std::uint32_t pdlcmd = 0, logid = 0;
    record.jobcmd = buffer.ReadWideString();
    if (!record.jobcmd || !buffer.ReadUInt32(pdlcmd) || !buffer.ReadUInt32(logid)) return false;
    record.logstr = buffer.ReadWideString();
    if (!record.logstr) return false;
    record.pdlcmd = static_cast<std::int32_t>(pdlcmd);
    record.logid = static_cast<std::int32_t>(logid);
    records.push_back(record);
  }
  return true;
}

bool WritePapers(SerialBuffer& buffer, const Json::Value& document, const WCHAR* member) {
  const Json::Value& papers = JsonPathResolve(document, WString(WT(".")) + member);
  const std::vector<WString> names = JsonPathGetMemberNames(papers, WT(""));
  // The count field has 16 bits; 65536 names would be stored as 0 and the names after it misread.
  if (names.size() > 0xFFFF) return false;
  buffer.WriteUInt16(static_cast<std::uint16_t>(names.size()));
  for (const auto& name : names) buffer.WriteWideString(name.c_str());
  for (const auto& name : names) {
    buffer.WriteWideString(
        JsonPathGetString(papers, WT(".%.%"), {PathArg(name), WT("jobcmd")}).c_str());
    buffer.WriteUInt32(static_cast<std::uint32_t>(
        JsonPathGetInt(papers, WT(".%.%"), {PathArg(name), WT("pdlcmd")})));
    buffer.WriteUInt32(static_cast<std::uint32_t>(
        JsonPathGetInt(papers, WT(".%.%"), {PathArg(name), WT("logid")})));
    buffer.WriteWideString(
        JsonPathGetString(papers, WT(".%.%"), {PathArg(name), WT("logstr")}).c_str());
  }
  return true;
}

}  // namespace

bool IsCustomPaperName(WStringView name) {
  // The text may stand anywhere in the name: "custompapersize1" counts, and so does
  // "custompapersize_setting", but the bare "custompapersize" does not.
  return name.find(kCustomPaper) != name.npos && name != kCustomPaper;
}

bool IsSynchroCutName(WStringView name) { return name.find(WT("synchrocut")) != name.npos; }

PaperDB* PaperDB::Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                         CapsDBIF* caps_db) {
  return new (std::nothrow) PaperDB(configuration_module, lock, printer, caps_db);
}

PaperDB::PaperDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                 CapsDBIF* caps_db)
    : configuration_module_(configuration_module),
      lock_(lock),
      printer_(printer),
      caps_db_(caps_db) {}

PaperDB::~PaperDB() = default;

bool PaperDB::EnsureLoaded() {
  if (loaded_) return true;
  try {
    // When Build succeeds, the second Load finds unread content in buffer_ and parses that, so the
    // result doesn't depend on the file having been written.
    loaded_ = Load() || (Build() && Load());
  } catch (...) {
    loaded_ = false;
  }
  // A refused content may have left some pointers and unread bytes behind. Both go, since Load
  // turns to the file only when nothing remains in the buffer; the next call then starts over.
  if (!loaded_) {
    Clear();
    buffer_.Init(0);
  }
  return loaded_;
}

void PaperDB::Clear() {
  feature_ = selector_ = default_table_ = nullptr;
  standard_names_.clear();
  standard_data_.clear();
  custom_names_.clear();
  custom_data_.clear();
}

bool PaperDB::Load() {
  Clear();
  // Unread content means that Build has just filled the buffer, so neither archive nor file is
  // needed.
  if (buffer_.Remaining() == 0) {
    const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
    if (!archive) return false;
    const WString folder = DriverCommonFolder(printer_);
    if (folder.empty()) return false;
    // The result can be ignored: a refused file leaves the buffer empty, which the check below
    // catches.
    LoadMetadataCache(folder + WT("paper\\paper.dat"), archive->GetArchiveTime(), buffer_);
  }
  if (buffer_.Remaining() == 0) return false;
  // A content that ends before its last item is refused, so that the cache is built anew.
  feature_ = buffer_.ReadWideString();
  selector_ = buffer_.ReadWideString();
  default_table_ = buffer_.ReadWideString();
  // The && chain also fixes the reading order, standard papers before custom ones, as Build writes
  // them.
  return feature_ && selector_ && default_table_ &&
         ReadPapers(buffer_, standard_names_, standard_data_) &&
         ReadPapers(buffer_, custom_names_, custom_data_);
}

bool PaperDB::Build() {
  const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
  if (!archive) return false;
  const Json::Value* document = archive->GetDocument(WT("metadata/paper/"), WT("paper.json"));
  if (!document) return false;
  if (!buffer_.Init(kInitialCacheSize)) return false;
  for (const WCHAR* key : {WT(".feature"), WT(".selector"), WT(".default")}) {
    buffer_.WriteWideString(JsonPathGetString(*document, key).c_str());
  }
  // Write errors are collected in the buffer and tested once here. A partial content is discarded
  // so that no later Load can parse it.
  if (!WritePapers(buffer_, *document, WT("standard_papers")) ||
      !WritePapers(buffer_, *document, WT("custom_papers")) || buffer_.failed()) {
    buffer_.Init(0);
    return false;
  }
  const WString folder = DriverCommonFolder(printer_);
  if (!folder.empty()) {
    // A failed save doesn't fail the build, because the buffer still holds the payload for the
    // Load that follows.
    SaveMetadataCache(folder + WT("paper\\paper.dat"), buffer_, archive->GetArchiveTime());
  } else {
    // SaveMetadataCache would have finished the buffer; without a folder it has to be done here
    // before the content can be read.
    buffer_.Finish();
  }
  return true;
}

// Compares exactly, case included. A name listed in both groups gives its standard record, and
// among duplicates the first wins.
const PaperDB::Data* PaperDB::FindRecord(const WCHAR* name) {
  if (!name) return nullptr;
  const WStringView wanted(name);
  for (std::size_t i = 0; i < standard_names_.size(); ++i) {
    if (wanted == standard_names_[i]) return &standard_data_[i];
  }
  for (std::size_t i = 0; i < custom_names_.size(); ++i) {
    if (wanted == custom_names_[i]) return &custom_data_[i];
  }
  return nullptr;
}

PaperSize* PaperDB::FindTable(const WCHAR* table) {
  const WString name = table && *table ? table : (default_table_ ? default_table_ : WT(""));
  // The name becomes part of the cache file's path: it must stay a plain file name.
  if (name.find_first_of(WT("\\/:")) != name.npos || name == WT("..") || name == WT("."))
    return nullptr;
  // The table objects are held by pointer, so a PaperSize already handed out stays where it is
  // when tables_ grows.
  for (auto& [kept, size] : tables_) {
    if (kept == name) return size.get();
  }
  try {
    std::unique_ptr<PaperSize> size(
        PaperSize::Create(name.c_str(), lock_, printer_, configuration_module_));
    if (!size) return nullptr;
    // The table is kept even though nothing has been loaded yet. One that can't be loaded stays
    // here too, and tries again at its next lookup.
    tables_.emplace_back(name, std::move(size));
    return tables_.back().second.get();
  } catch (const std::invalid_argument&) {
    // Create throws this for a null lock or printer; to the callers it is simply a table that
    // can't be had.
    return nullptr;
  }
}

bool PaperDB::ReadItemInteger(const WCHAR* item, std::int32_t& number) {
  // The value has to go back through ReleaseStream, whether or not it parses, and only after the
  // parsing has read it.
  WCHAR* value = caps_db_->GetItemCurrentValue(item);
  // Without a value the caller's number stays; CustomSize starts from 0, so its callers then see a
  // zero size and answer false.
  if (!value) return true;
  const auto parsed = ParseDecimalInteger(value);
  caps_db_->ReleaseStream(value);
  if (parsed) number = *parsed;
  return parsed.has_value();
}

// Numbered custom papers take their size from a record of one settings value; other names go
// through the table's custom entry, which says where the width and height are found. A result with
// a zero in it means failure to the callers, so an early return may leave just the width filled
// in.
PaperExtent PaperDB::CustomSize(PaperSize* table, const WCHAR* name, std::int32_t unit,
                                std::int16_t horizontal, std::int16_t vertical) {
  PaperExtent size{0, 0};
  if (!caps_db_ || !table || !loaded_ || !name) return size;
  if (IsCustomPaperName(name)) {
    WCHAR* value = caps_db_->GetItemCurrentValue(kCustomSetting);
    if (!value) return size;
    // The records are strings of their own, so the value can be released before they are read.
    const std::vector<std::vector<WString>> records = ParseEscapedRecords(value);
    caps_db_->ReleaseStream(value);
    // Records are numbered from 1, every record counting.
    for (std::size_t i = 0; i < records.size(); ++i) {
      // "custompapersize2" takes the second record. A record with fewer than 6 fields can't be
      // chosen but still uses up its number, so the ones after it keep theirs.
      if (kCustomPaper + Utf8ToWide(std::to_string(i + 1)) != name || records[i].size() < 6) {
        continue;
      }
      // Fields 4 and 5 hold the size in millimetres; fields 2 and 3 serve the other units, and
      // pixels are worked out from them below.
      const std::size_t first = unit == kPaperUnitMillimetre ? 4 : 2;
      const auto width = ParseDecimalInteger(records[i][first].c_str());
      const auto height = ParseDecimalInteger(records[i][first + 1].c_str());
      if (!width || !height) return {0, 0};
      size = {*width, *height};
      break;
    }
  } else {
    // Pixels start from the inch entry and are scaled at the end, so the resolution needn't be one
    // the table lists.
    const auto entry = table->FindCustomEntry(name, unit == kPaperUnitPixel ? kPaperUnitInch : unit,
                                              horizontal, vertical);
    if (!entry) return size;
    const WStringView paper(name);
    // For these names the entry holds the width itself as a number; "synchrocut_customwidth" and
    // the remaining papers name a settings item instead. The height is a settings item in both
    // cases.
    if (IsSynchroCutName(paper) && paper != kSynchroCutCustomWidth) {
      const auto width = ParseDecimalInteger(entry->width);
      if (!width) return size;
      size.width = *width;
    } else if (!ReadItemInteger(entry->width, size.width)) {
      return size;
    }
    if (!ReadItemInteger(entry->height, size.height)) return size;
  }
  if (unit == kPaperUnitPixel) {
    // A vertical resolution of -1 means the same as the horizontal one. A width of 850 at 600
    // gives 600 * 850 / 100 = 5100 pixels, and fractions are cut off: 827 at 203 gives 1678. The
    // product is taken in 64 bits because 1200 * 2000000 already exceeds 32.
    const std::int16_t v = vertical == -1 ? horizontal : vertical;
    size.width = static_cast<std::int32_t>(std::int64_t{horizontal} * size.width / 100);
    size.height = static_cast<std::int32_t>(std::int64_t{v} * size.height / 100);
  }
  return size;
}

bool PaperDB::GetPaperSize(PaperExtent* out, const WCHAR* table, const WCHAR* name,
                           std::int32_t unit, std::int16_t horizontal, std::int16_t vertical) {
  if (!out) return false;
  try {
    if (!EnsureLoaded()) return false;
    PaperSize* sizes = FindTable(table);
    if (!sizes) return false;
    // PaperSize finds nothing for an unknown unit code, so it has to be replaced before the first
    // lookup.
    unit = NormalUnit(unit);
    if (const auto row = sizes->FindStandardRow(name, unit, horizontal, vertical)) {
      *out = {row->width, row->height};
      return true;
    }
    *out = CustomSize(sizes, name, unit, horizontal, vertical);
    // A null name ends here too: neither lookup accepts it, and the zero size gives false. The
    // output has been overwritten by then.
    return out->width != 0 && out->height != 0;
  } catch (...) {
    // Running out of memory while a table loads is thrown on by PaperSize and ends here, so
    // callers see just false.
    return false;
  }
}

bool PaperDB::GetPageSize(PaperExtent* out, const WCHAR* table, const WCHAR* name,
                          std::int32_t unit, std::int16_t horizontal, std::int16_t vertical) {
  if (!out) return false;
  try {
    if (!EnsureLoaded()) return false;
    PaperSize* sizes = FindTable(table);
    if (!sizes || !name) return false;
    unit = NormalUnit(unit);
    if (const auto row = sizes->FindStandardRow(name, unit, horizontal, vertical)) {
      *out = {row->page_width, row->page_height};
      return true;
    }
    // Numbered papers share the offsets of the one "custompapersize" entry, while their size is
    // looked up under their own name.
    const WCHAR* entry_name = IsCustomPaperName(name) ? kCustomPaper : name;
    // Unlike the size, the offsets are read for the unit as asked, so a custom paper's page size
    // in pixels needs a resolution that the table lists.
    const auto entry = sizes->FindCustomEntry(entry_name, unit, horizontal, vertical);
    if (!entry) return false;
    const PaperExtent size = CustomSize(sizes, name, unit, horizontal, vertical);
    *out = {size.width - 2 * entry->offset_x, size.height - 2 * entry->offset_y};
    // The margin is taken off on both sides: a width of 2100 with an offset of 50 leaves 2000. The
    // zero test looks at the paper size, and the output is written before it.
    return size.width != 0 && size.height != 0;
  } catch (...) {
    return false;
  }
}

bool PaperDB::GetOffset(PaperExtent* out, const WCHAR* table, const WCHAR* name, std::int32_t unit,
                        std::int16_t horizontal, std::int16_t vertical) {
  if (!out) return false;
  try {
    if (!EnsureLoaded()) return false;
    PaperSize* sizes = FindTable(table);
    if (!sizes || !name) return false;
    unit = NormalUnit(unit);
    if (const auto row = sizes->FindStandardRow(name, unit, horizontal, vertical)) {
      *out = {row->offset_x, row->offset_y};
      return true;
    }
    const WCHAR* entry_name = IsCustomPaperName(name) ? kCustomPaper : name;
    // Offsets stand in the table itself, so this needs no current values and works without a
    // capabilities database.
    if (const auto entry = sizes->FindCustomEntry(entry_name, unit, horizontal, vertical)) {
      *out = {entry->offset_x, entry->offset_y};
      return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

const WCHAR* PaperDB::GetFeature() { return EnsureLoaded() ? feature_ : nullptr; }

const WCHAR* PaperDB::GetSelector() { return EnsureLoaded() ? selector_ : nullptr; }

const WCHAR* PaperDB::GetJobCmd(const WCHAR* name) {
  if (!name || !EnsureLoaded()) return nullptr;
  const Data* record = FindRecord(IsCustomPaperName(name) ? kCustomPaper : name);
  return record ? record->jobcmd : nullptr;
}

bool PaperDB::GetPdlCmd(const WCHAR* name, std::int32_t* out) {
  if (!name || !out || !EnsureLoaded()) return false;
  const Data* record = FindRecord(IsCustomPaperName(name) ? kCustomPaper : name);
  if (!record) return false;
  *out = record->pdlcmd;
  return true;
}

bool PaperDB::GetLogId(const WCHAR* name, std::int32_t* out) {
  if (!name || !out || !EnsureLoaded()) return false;
  // No fallback here: "custompapersize1" has a log identifier only if the database lists that very
  // name, whereas GetPdlCmd would use the "custompapersize" record.
  const Data* record = FindRecord(name);
  if (!record) return false;
  *out = record->logid;
  return true;
}

const WCHAR* PaperDB::GetLogStr(const WCHAR* name) {
  if (!name || !EnsureLoaded()) return nullptr;
  const Data* record = FindRecord(name);
  return record ? record->logstr : nullptr;
}

}  // namespace faxapi
