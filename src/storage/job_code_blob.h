// The job-code blob: the settings items of a job code as a compressed JSON object of item name
// and text value; StreamAccess edits one, Serialize builds one from the current settings.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "storage/settings_items.h"
#include "storage/string_hash.h"

namespace faxapi {

class JsonHelper;
class PrinterHandle;
struct ModuleLock;

// A view of a blob held in the caller's vector, which must outlive it. Changes are written back
// by Flush and on destruction. No operation throws.
class StreamAccess {
 public:
  // Null for a blob of fewer than 5 bytes, one that does not decompress to a non-empty text, or
  // a text that does not parse.
  static std::unique_ptr<StreamAccess> Create(std::vector<std::uint8_t>& blob);

  explicit StreamAccess(std::vector<std::uint8_t>& blob);
  virtual ~StreamAccess();
  StreamAccess(const StreamAccess&) = delete;
  StreamAccess& operator=(const StreamAccess&) = delete;

  // The top-level text member of the name; empty for anything else.
  WString GetString(const WString& key);
  // Sets the member at the path "." + key (dots address nested members); true when the text
  // reads back as set.
  bool SetString(const WString& key, const WString& text);
  // The top-level member names; true when there is at least one.
  bool GetKeys(std::vector<WString>& keys);
  // When changed: the document as compact JSON with a closing line feed, compressed, replaces
  // the caller's bytes; a failure leaves them as they were.
  void Flush();

 private:
  bool Load();

  std::vector<std::uint8_t>& blob_;
  std::unique_ptr<JsonHelper> document_;
  bool changed_ = false;
};

// Builds blobs of the items that the driver's stream filter ("stream_filter.json" of the
// metadata archive, cached as "stream_filter.dat") assigns to the stream "jobcode".
class Serialize {
 public:
  // Null for a null argument or when the stream filter cannot be loaded. All are borrowed.
  static std::unique_ptr<Serialize> Create(HMODULE module, ModuleLock* module_lock,
                                           PrinterHandle* printer, SettingsItemsIF* items);

  Serialize(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
            SettingsItemsIF* items);
  virtual ~Serialize();
  Serialize(const Serialize&) = delete;
  Serialize& operator=(const Serialize&) = delete;

  // The compressed object of every job-code item with a current value, in the database's item
  // order, replaces out. False, with out untouched, when no item is selected or on a failure.
  bool BuildJobCodeBlob(std::vector<std::uint8_t>& out);

  // The stream of each item name: for every stream in ascending name order, its array's texts;
  // an item under several streams keeps the last. False when nothing was inserted or an
  // insertion failed.
  static bool FillStreamFilter(const Json::Value& document, StringHash& filter);

 private:
  bool LoadStreamFilter();

  HMODULE module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  SettingsItemsIF* items_;
  std::unique_ptr<StringHash> filter_;
};

}  // namespace faxapi
