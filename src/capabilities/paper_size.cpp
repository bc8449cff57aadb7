/*
 * Compiles one JSON size table into a flat binary content and answers lookups by paper name and
 * unit from it. The units form columns in a fixed order: millimetre, inch, point, then one per
 * pixel resolution of the table. Cells are stored paper by paper, so a cell's index is the unit's
 * column plus the paper's position times UnitCount(). Build writes this layout and Load reads it
 * back by position alone, so a change to one needs the same change in the other. The first lookup
 * triggers the loading, and the texts in the entries are pointers obtained from buffer_.
 */
#include "capabilities/paper_size.h"

#include <json/value.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "capabilities/metadata_archive.h"
#include "capabilities/metadata_cache.h"
#include "core/wide_text.h"
#include "storage/json_helper.h"

namespace faxapi {

namespace {

constexpr std::size_t kInitialCacheSize = 8192;
// Six 32-bit integers, one for each key in kRowKeys.
constexpr std::size_t kRowSize = 24;
// The smallest custom entry: two empty texts and two offsets.
constexpr std::size_t kSmallestCustomEntry = 2 * 4 + 2 * 4;
constexpr WCHAR kPixelPrefix[] = WT("pixel:");
// The order is that of the fields of Row, since Load fills them by position.
constexpr const WCHAR* kRowKeys[] = {WT("width"),   WT("height"),     WT("offsetx"),
                                     WT("offsety"), WT("page_width"), WT("page_height")};

std::uint16_t ResolutionPart(WStringView text) {
  return static_cast<std::uint16_t>(ParseRoundedInt(text));
}

// A count read from a cache whose items, each at least item_size bytes, must all fit.
bool ReadCount(SerialBuffer& buffer, std::size_t item_size, std::size_t& count) {
  std::uint16_t value = 0;
  if (!buffer.ReadUInt16(value)) return false;
  count = value;
  // With 40 bytes left and items of at least 4 bytes, a count of 10 passes and 11 doesn't. Later
  // reserves and size products rely on this bound.
  return count <= buffer.Remaining() / item_size;
}

bool ReadNames(SerialBuffer& buffer, std::size_t count, std::vector<const WCHAR*>& names) {
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const WCHAR* name = buffer.ReadWideString();
    if (!name) return false;
    names.push_back(name);
  }
  return true;
}

}  // namespace

// Accepts no spaces, plus sign or fraction: "-12" gives -12, while "", "-", "+5" and "1.5" give
// nothing.
std::optional<std::int32_t> ParseDecimalInteger(const WCHAR* text) {
  if (!text) return std::nullopt;
  WStringView digits(text);
  const bool negative = !digits.empty() && digits.front() == WT('-');
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const WCHAR unit : digits) {
    if (unit < WT('0') || unit > WT('9')) return std::nullopt;
    value = value * 10 + (unit - WT('0'));
    // Testing after each digit keeps the 64-bit value from overflowing on long texts. The limit is
    // one above the largest positive number so that "-2147483648" gets through; "2147483648" is
    // refused by the check after the sign.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

PaperSize* PaperSize::Create(const WCHAR* table_name, ModuleLock* lock, PrinterHandle* printer,
                             HMODULE configuration_module) {
  if (!table_name || !lock || !printer) throw std::invalid_argument("Bad argument");
  try {
    return new (std::nothrow) PaperSize(table_name, lock, printer, configuration_module);
  } catch (...) {
    return nullptr;  // the copy of the name
  }
}

PaperSize::PaperSize(WString table_name, ModuleLock* lock, PrinterHandle* printer,
                     HMODULE configuration_module)
    : table_name_(std::move(table_name)),
      lock_(lock),
      printer_(printer),
      configuration_module_(configuration_module) {}

PaperSize::~PaperSize() = default;

WString PaperSize::CachePath() const {
  const WString folder = DriverCommonFolder(printer_);
  // Without a folder the path is empty, which both cache functions refuse; the table is then built
  // from the archive and kept in memory only.
  return folder.empty() ? folder : folder + WT("paper\\") + table_name_ + WT(".dat");
}

// Gives the column of a unit. With the resolutions 600x600 and 300x300, a pixel request for 300
// and -1 looks for 300x300 and gets 3 + 1 = 4. A resolution that isn't listed gives nothing; no
// nearest match is sought.
std::optional<std::size_t> PaperSize::UnitIndex(std::int32_t unit, std::int16_t horizontal,
                                                std::int16_t vertical) const {
  if (unit >= kPaperUnitMillimetre && unit <= kPaperUnitPoint) return unit;
  if (unit != kPaperUnitPixel) return std::nullopt;
  const auto wanted_h = static_cast<std::uint16_t>(horizontal);
  const auto wanted_v = static_cast<std::uint16_t>(vertical == -1 ? horizontal : vertical);
  for (std::size_t k = 0; k < resolutions_.size(); ++k) {
    if (resolutions_[k].first == wanted_h && resolutions_[k].second == wanted_v) return 3 + k;
  }
  return std::nullopt;
}

std::optional<PaperSize::Row> PaperSize::FindStandardRow(const WCHAR* name, std::int32_t unit,
                                                         std::int16_t horizontal,
                                                         std::int16_t vertical) {
  if (!name || !EnsureLoaded()) return std::nullopt;
  const auto index = UnitIndex(unit, horizontal, vertical);
  if (!index) return std::nullopt;
  for (std::size_t n = 0; n < standard_names_.size(); ++n) {
    // With two resolutions there are 5 columns, so the inch row of the third paper is at 1 + 2 * 5
    // = 11.
    if (WStringView(name) == standard_names_[n]) return rows_[*index + n * UnitCount()];
  }
  return std::nullopt;
}

std::optional<PaperSize::CustomData> PaperSize::FindCustomEntry(const WCHAR* name,
                                                                std::int32_t unit,
                                                                std::int16_t horizontal,
                                                                std::int16_t vertical) {
  if (!name || !EnsureLoaded()) return std::nullopt;
  const auto index = UnitIndex(unit, horizontal, vertical);
  if (!index) return std::nullopt;
  for (std::size_t n = 0; n < custom_names_.size(); ++n) {
    if (WStringView(name) == custom_names_[n]) {
      // The entry is a copy, but its width and height still point to texts obtained from buffer_.
      return custom_entries_[*index + n * UnitCount()];
    }
  }
  return std::nullopt;
}

bool PaperSize::EnsureLoaded() {
  if (loaded_) return true;
  try {
    loaded_ = Load() || (Build() && Load());
  } catch (const std::bad_alloc&) {
    // Lack of memory is passed on rather than reported as a table that can't be loaded. The state
    // is emptied first, and loaded_ is still false, so a later lookup can try again.
    Clear();
    buffer_.Init(0);
    throw;  // the paper database's operation catches it
  } catch (...) {
    loaded_ = false;
  }
  if (!loaded_) {
    Clear();
    buffer_.Init(0);
  }
  return loaded_;
}

void PaperSize::Clear() {
  resolutions_.clear();
  standard_names_.clear();
  rows_.clear();
  custom_names_.clear();
  custom_entries_.clear();
}

bool PaperSize::Load() {
  // A refused content can leave the lists partly filled, and reading appends to them, so an
  // attempt has to begin with empty ones.
  Clear();
  if (buffer_.Remaining() == 0) {
    const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
    if (!archive) return false;
    LoadMetadataCache(CachePath(), archive->GetArchiveTime(), buffer_);
  }
  if (buffer_.Remaining() == 0) return false;

  // A content that ends before its last item is refused, so that the cache is built anew.
  std::size_t count = 0;
  if (!ReadCount(buffer_, 4, count)) return false;
  const std::uint8_t* pairs = buffer_.ReadBytes(4 * count);
  if (!pairs) return false;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint16_t h, v;
    // Copying bytes avoids reading 16-bit values through a pointer that may not be aligned for
    // them.
    std::memcpy(&h, pairs + 4 * k, 2);
    std::memcpy(&v, pairs + 4 * k + 2, 2);
    resolutions_.emplace_back(h, v);
  }
  // The column count depends on the resolutions, so it can't be taken before they have been read.
  const std::size_t units = UnitCount();
  // A standard paper needs at least its name and a row per unit: with the three fixed units, 4 + 3
  // * 24 = 76 bytes. The check also keeps the block size computed below within what remains.
  if (!ReadCount(buffer_, 4 + units * kRowSize, count) ||
      !ReadNames(buffer_, count, standard_names_)) {
    return false;
  }
  const std::uint8_t* rows = buffer_.ReadBytes(count * units * kRowSize);
  if (!rows) return false;
  rows_.resize(count * units);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::int32_t values[6];
    std::memcpy(values, rows + i * kRowSize, kRowSize);
    rows_[i] = {values[0], values[1], values[2], values[3], values[4], values[5]};
  }
  if (!ReadCount(buffer_, 4 + units * kSmallestCustomEntry, count) ||
      !ReadNames(buffer_, count, custom_names_)) {
    return false;
  }
  custom_entries_.reserve(count * units);
  // One flat loop matches the nested loops of Build: the units of the first paper, then those of
  // the second.
  for (std::size_t i = 0; i < count * units; ++i) {
    CustomData entry{};
    entry.width = buffer_.ReadWideString();
    entry.height = buffer_.ReadWideString();
    std::uint32_t x = 0, y = 0;
    if (!entry.width || !entry.height || !buffer_.ReadUInt32(x) || !buffer_.ReadUInt32(y)) {
      return false;
    }
    entry.offset_x = static_cast<std::int32_t>(x);
    entry.offset_y = static_cast<std::int32_t>(y);
    custom_entries_.push_back(entry);
  }
  return true;
}

bool PaperSize::Build() {
  const auto archive = OpenMetadataArchive(configuration_module_, lock_, printer_);
  if (!archive) return false;
  const Json::Value* document =
      archive->GetDocument(WT("metadata/paper/"), table_name_ + WT(".json"));
  if (!document) return false;

  const std::vector<WString> standard = JsonPathGetMemberNames(*document, WT(".standard_papers"));
  const std::vector<WString> custom = JsonPathGetMemberNames(*document, WT(".custom_papers"));
  std::vector<WString> units = {WT("mm"), WT("inch"), WT("point")};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> resolutions;
  if (!standard.empty()) {
    // The first standard paper decides the pixel units for the whole table, custom papers
    // included. A table without standard papers therefore has no pixel columns, and pixel lookups
    // in it find nothing.
    for (const auto& unit :
         JsonPathGetMemberNames(*document, WT(".standard_papers.%"), {PathArg(standard.front())})) {
      if (unit.rfind(kPixelPrefix, 0) != 0) continue;
      // 6 is the length of "pixel:". "pixel:600x300" gives 600 and 300; "pixel:600" has no "x" and
      // gives 600 for both.
      const WStringView text = WStringView(unit).substr(6);
      const std::size_t x = text.find(WT('x'));
      const std::uint16_t h = ResolutionPart(text.substr(0, x));
      const std::uint16_t v = x == text.npos ? h : ResolutionPart(text.substr(x + 1));
      resolutions.emplace_back(h, v);
      // Pushed in step with resolutions, so that resolutions[k] belongs to units[3 + k], the
      // column UnitIndex computes. The original text is kept because it is the JSON key.
      units.push_back(unit);
    }
  }
  // The counts are stored in 16 bits, and a larger one would be cut short.
  if (resolutions.size() > 0xFFFF || standard.size() > 0xFFFF || custom.size() > 0xFFFF) {
    return false;
  }

  if (!buffer_.Init(kInitialCacheSize)) return false;
  buffer_.WriteUInt16(static_cast<std::uint16_t>(resolutions.size()));
  for (const auto& [h, v] : resolutions) {
    buffer_.WriteUInt16(h);
    buffer_.WriteUInt16(v);
  }
  buffer_.WriteUInt16(static_cast<std::uint16_t>(standard.size()));
  for (const auto& name : standard) buffer_.WriteWideString(name.c_str());
  const Json::Value& standard_papers = JsonPathResolve(*document, WT(".standard_papers"));
  for (const auto& name : standard) {
    // A row is written for every unit of the list, even one this paper may lack, because the index
    // arithmetic needs the same number of columns per paper.
    for (const auto& unit : units) {
      for (const WCHAR* key : kRowKeys) {
        buffer_.WriteUInt32(static_cast<std::uint32_t>(
            JsonPathGetInt(standard_papers, WT(".%.%.%"), {PathArg(name), PathArg(unit), key})));
      }
    }
  }
  buffer_.WriteUInt16(static_cast<std::uint16_t>(custom.size()));
  for (const auto& name : custom) buffer_.WriteWideString(name.c_str());
  const Json::Value& custom_papers = JsonPathResolve(*document, WT(".custom_papers"));
  for (const auto& name : custom) {
    for (const auto& unit : units) {
      const PathArgs width = {PathArg(name), PathArg(unit), WT("width")};
      const PathArgs height = {PathArg(name), PathArg(unit), WT("height")};
      // Written as text, since the value may be the name of a settings item.
      buffer_.WriteWideString(JsonPathGetString(custom_papers, WT(".%.%.%"), width).c_str());
      buffer_.WriteWideString(JsonPathGetString(custom_papers, WT(".%.%.%"), height).c_str());
      for (const WCHAR* key : {WT("offsetx"), WT("offsety")}) {
        buffer_.WriteUInt32(static_cast<std::uint32_t>(
            JsonPathGetInt(custom_papers, WT(".%.%.%"), {PathArg(name), PathArg(unit), key})));
      }
    }
  }
  if (buffer_.failed()) {
    // Emptying the buffer keeps a partly written content from being taken for a built one.
    buffer_.Init(0);
    return false;
  }
  // The result doesn't matter: the buffer is finished before the path is looked at, so Load can
  // read it from memory even when no file could be written.
  SaveMetadataCache(CachePath(), buffer_, archive->GetArchiveTime());
  return true;
}

}  // namespace faxapi
