// The paper database: commands and log identifiers by paper name, and through its paper-size
// tables sizes, page sizes and offsets in a unit. Compiled from the metadata archive's
// "metadata/paper/paper.json" into "paper\paper.dat" of the driver's common folder; custom
// sizes come from current values of the capabilities database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capabilities/paper_size.h"
#include "core/module_interface.h"
#include "core/platform.h"
#include "storage/serial_buffer.h"

namespace faxapi {

class CapsDBIF;
class PrinterHandle;
struct ModuleLock;

// A size or an offset pair, width first.
struct PaperExtent {
  std::int32_t width;
  std::int32_t height;
};

// The slot order is kept for the capabilities module and the plug-ins that call it. Every
// operation loads the cache first (building it from the archive when it is missing, stale or
// broken; a failed load is tried again next time) and answers false or null on any failure.
// Texts live as long as the database.
class PaperDB : public ModuleInterface {
 public:
  struct Data {
    const WCHAR* jobcmd;
    std::int32_t pdlcmd;
    std::int32_t logid;
    const WCHAR* logstr;
  };

  // An unloaded database; null when memory is short. The arguments are borrowed; the
  // capabilities database gives the custom sizes.
  static PaperDB* Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                         CapsDBIF* caps_db);

  PaperDB(const PaperDB&) = delete;
  PaperDB& operator=(const PaperDB&) = delete;

  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }

  // A null or empty table name stands for the default table. Unit codes: PaperUnit; any other
  // counts as millimetres.
  virtual bool GetPaperSize(PaperExtent* out, const WCHAR* table, const WCHAR* name,
                            std::int32_t unit, std::int16_t horizontal, std::int16_t vertical);
  virtual bool GetPageSize(PaperExtent* out, const WCHAR* table, const WCHAR* name,
                           std::int32_t unit, std::int16_t horizontal, std::int16_t vertical);
  virtual bool GetOffset(PaperExtent* out, const WCHAR* table, const WCHAR* name, std::int32_t unit,
                         std::int16_t horizontal, std::int16_t vertical);
  virtual const WCHAR* GetFeature();
  virtual const WCHAR* GetSelector();
  // The record of "custompapersize" for a custom paper name.
  virtual const WCHAR* GetJobCmd(const WCHAR* name);
  virtual bool GetPdlCmd(const WCHAR* name, std::int32_t* out);
  // The record of the name as given.
  virtual bool GetLogId(const WCHAR* name, std::int32_t* out);
  virtual const WCHAR* GetLogStr(const WCHAR* name);
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~PaperDB();

 private:
  PaperDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
          CapsDBIF* caps_db);

  bool EnsureLoaded();
  bool Load();
  bool Build();
  void Clear();
  const Data* FindRecord(const WCHAR* name);
  PaperSize* FindTable(const WCHAR* table);
  // The size of a paper that has no standard row; 0, 0 when it cannot be worked out.
  PaperExtent CustomSize(PaperSize* table, const WCHAR* name, std::int32_t unit,
                         std::int16_t horizontal, std::int16_t vertical);
  // The current value of the settings item into number; false when it is not a decimal integer,
  // true with number untouched when there is none.
  bool ReadItemInteger(const WCHAR* item, std::int32_t& number);

  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  CapsDBIF* caps_db_;
  bool loaded_ = false;
  SerialBuffer buffer_;
  const WCHAR* feature_ = nullptr;
  const WCHAR* selector_ = nullptr;
  const WCHAR* default_table_ = nullptr;
  std::vector<const WCHAR*> standard_names_;
  std::vector<Data> standard_data_;
  std::vector<const WCHAR*> custom_names_;
  std::vector<Data> custom_data_;
  std::vector<std::pair<WString, std::unique_ptr<PaperSize>>> tables_;
};

// A name holding "custompapersize" other than "custompapersize" itself.
bool IsCustomPaperName(WStringView name);
bool IsSynchroCutName(WStringView name);

}  // namespace faxapi
