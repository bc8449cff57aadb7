// The media-type database: job command, page-description command and log identifiers by
// media-type name, compiled from the metadata archive's "mediatype_information.json" into the
// cache file "mediatype_information.dat" of the driver's common folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/module_interface.h"
#include "core/platform.h"
#include "storage/serial_buffer.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

inline constexpr WCHAR kMediaTypeFolder[] = WT("metadata/config/");
inline constexpr WCHAR kMediaTypeDocument[] = WT("mediatype_information.json");
inline constexpr WCHAR kMediaTypeCache[] = WT("mediatype_information.dat");

// The slot order is kept for the plug-ins that reach it through the metadata accessor. Lookups
// load the cache first (building it from the archive when it is missing, stale or broken) and
// compare names exactly; a failed load is tried again by the next lookup. Nothing throws.
class MediaTypeDB : public ModuleInterface {
 public:
  // An unloaded database; null when memory is short. The arguments are borrowed.
  static MediaTypeDB* Create(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
                             bool platform);

  MediaTypeDB(const MediaTypeDB&) = delete;
  MediaTypeDB& operator=(const MediaTypeDB&) = delete;

  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }

  // Texts live as long as the database; null for a null or unknown name.
  virtual const WCHAR* GetJobCmd(const WCHAR* name);
  virtual const WCHAR* GetPdlCmd(const WCHAR* name);
  // False for a null name or output, or an unknown name.
  virtual bool GetLogId(const WCHAR* name, DWORD* first, DWORD* second);
  // Kept only; no lookup depends on it.
  virtual void SetPlatformType(bool platform);
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~MediaTypeDB();

  bool platform() const { return platform_; }

 private:
  MediaTypeDB(HMODULE configuration_module, ModuleLock* lock, PrinterHandle* printer,
              bool platform);

  bool EnsureLoaded();
  // The table from the buffer, read from the cache file first when the buffer holds nothing.
  bool Load();
  // The buffer built from the archive's document; the cache file is written when it can be.
  bool Build();
  // The position of the name, or -1.
  std::ptrdiff_t Find(const WCHAR* name);
  void Clear();

  HMODULE configuration_module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  bool platform_;
  bool loaded_ = false;
  SerialBuffer buffer_;
  std::vector<const WCHAR*> names_;
  std::vector<const WCHAR*> job_commands_;
  std::vector<const WCHAR*> pdl_commands_;
  std::vector<DWORD> first_log_ids_;
  std::vector<DWORD> second_log_ids_;
};

}  // namespace faxapi
