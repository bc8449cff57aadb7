// One paper-size table of the paper database: for each standard paper and unit its dimensions,
// for each custom paper and unit the settings items of its size and its offsets. Compiled from
// the metadata archive's "metadata/paper/<table>.json" into "paper\<table>.dat" of the driver's
// common folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "storage/serial_buffer.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

// Unit codes of the size lookups.
enum PaperUnit : std::int32_t {
  kPaperUnitMillimetre = 0,
  kPaperUnitInch = 1,
  kPaperUnitPoint = 2,
  kPaperUnitPixel = 3,  // at a resolution
};

// The strict decimal integer of the whole text (an optional "-" and digits, in 32 bits).
std::optional<std::int32_t> ParseDecimalInteger(const WCHAR* text);

class PaperSize {
 public:
  struct Row {
    std::int32_t width, height, offset_x, offset_y, page_width, page_height;
  };
  struct CustomData {
    const WCHAR* width;   // the settings item of the width, or the width itself
    const WCHAR* height;  // the settings item of the height
    std::int32_t offset_x, offset_y;
  };

  // An unloaded table; throws std::invalid_argument "Bad argument" for a null name, lock or
  // printer; null when memory is short.
  static PaperSize* Create(const WCHAR* table_name, ModuleLock* lock, PrinterHandle* printer,
                           HMODULE configuration_module);

  virtual ~PaperSize();
  PaperSize(const PaperSize&) = delete;
  PaperSize& operator=(const PaperSize&) = delete;

  // Load the table first (nothing when it cannot be loaded or built); the paper by its exact
  // name, the unit by code (3: the pixel unit of the resolution; a vertical -1 means the
  // horizontal).
  std::optional<Row> FindStandardRow(const WCHAR* name, std::int32_t unit, std::int16_t horizontal,
                                     std::int16_t vertical);
  std::optional<CustomData> FindCustomEntry(const WCHAR* name, std::int32_t unit,
                                            std::int16_t horizontal, std::int16_t vertical);

  const WString& name() const { return table_name_; }

 private:
  PaperSize(WString table_name, ModuleLock* lock, PrinterHandle* printer,
            HMODULE configuration_module);

  bool EnsureLoaded();
  bool Load();
  bool Build();
  void Clear();
  WString CachePath() const;
  std::optional<std::size_t> UnitIndex(std::int32_t unit, std::int16_t horizontal,
                                       std::int16_t vertical) const;
  std::size_t UnitCount() const { return resolutions_.size() + 3; }

  WString table_name_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  HMODULE configuration_module_;
  bool loaded_ = false;
  SerialBuffer buffer_;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> resolutions_;
  std::vector<const WCHAR*> standard_names_;
  std::vector<Row> rows_;
  std::vector<const WCHAR*> custom_names_;
  std::vector<CustomData> custom_entries_;
};

}  // namespace faxapi
