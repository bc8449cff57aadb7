// The job-code blob of the current settings: the settings items that the driver's stream filter
// assigns to the stream "jobcode", with their current values, as a compressed JSON object.
#pragma once

#include <json/value.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faxapi {

class CapsDBIF;
class PrinterHandle;
class StringHash;
struct ModuleLock;

// The stream filter's document in the metadata archive and its cache file in the driver's
// common folder.
inline constexpr char16_t kStreamFilterFolder[] = u"metadata/config/";
inline constexpr char16_t kStreamFilterDocument[] = u"stream_filter.json";
inline constexpr char16_t kStreamFilterCacheFile[] = u"stream_filter.dat";
inline constexpr char16_t kJobCodeStream[] = u"jobcode";

// Used by one thread. Nothing here throws.
class Serialize {
 public:
  // Null for a null argument or when the stream filter can be read neither from its cache file
  // nor from the archive. Every argument is borrowed and must outlive the object.
  static std::unique_ptr<Serialize> Create(HMODULE module, ModuleLock* module_lock,
                                           PrinterHandle* printer, CapsDBIF* caps_db);

  Serialize(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer, CapsDBIF* caps_db);
  virtual ~Serialize();
  Serialize(const Serialize&) = delete;
  Serialize& operator=(const Serialize&) = delete;

  // Replaces out with the blob of the selected items that have a current value; true when a
  // blob was made. Without any selected item, or on a failure, out stays as it was and the
  // answer is false.
  bool BuildJobCodeBlob(std::vector<std::uint8_t>& out);

  // The filter: settings-item name to stream name.
  const StringHash* stream_filter() const { return stream_filter_.get(); }

  // Inserts each text element of each top-level array under its member's name, members in
  // ascending order, so an item listed twice keeps the later stream. False when nothing was
  // inserted or an insertion failed.
  static bool FillStreamFilter(const Json::Value& document, StringHash& filter);

 private:
  bool LoadStreamFilter();
  // The names of the list whose stream is the given one, in list order.
  std::vector<std::u16string> SelectStreamItems(const std::vector<std::u16string>& names,
                                                const char16_t* stream) const;

  HMODULE module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  CapsDBIF* caps_db_;
  std::unique_ptr<StringHash> stream_filter_;
};

}  // namespace faxapi
