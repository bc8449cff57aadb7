// A wording store over an archive of documents held in memory and a small capabilities
// database, on a printer of a fresh machine.
#pragma once

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "capabilities/capsdb_if.h"
#include "capabilities/lang_db.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "core/wide_text.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi::testing {

// Documents by entry name ("metadata/wording/common/english.json") and the archive's time.
struct WordingArchiveData {
  std::map<std::string, std::string> entries;
  DateTimeStamp time{2024, 5, 6, 7, 8, 9};
  int opens = 0;
};

// Looks entries up as the read-only layer does: "/" separators, ".json" added to a name without
// a dot, ASCII case ignored.
class MemoryWordingArchive : public WordingArchive {
 public:
  explicit MemoryWordingArchive(WordingArchiveData& data) : data_(data) {}

  const Json::Value* GetDocument(const WString& folder, const WString& name) override {
    WString key = folder;
    for (WCHAR& unit : key) {
      if (unit == WT('\\')) unit = WT('/');
    }
    if (!key.empty() && key.back() != WT('/')) key += WT('/');
    key += name.find(WT('.')) == WString::npos ? name + WT(".json") : name;
    const std::string wanted = WideToUtf8(ToLowerAscii(key));
    for (const auto& [entry, text] : data_.entries) {
      if (WideToUtf8(ToLowerAscii(Utf8ToWide(entry))) != wanted) continue;
      auto& document = documents_[wanted];
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
      if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) {
        return nullptr;
      }
      return &document;
    }
    return nullptr;
  }
  DateTimeStamp GetArchiveTime() override { return data_.time; }

 private:
  WordingArchiveData& data_;
  std::map<std::string, Json::Value> documents_;
};

// Items with kind data, display strings per key pair, current values; every text and record
// handed out is counted until released.
class WordingCapsDB : public CapsDBIF {
 public:
  struct Item {
    WString kind;  // "range" or "string"
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::uint32_t decimals = 0;
  };

  std::optional<WString> model = WT("TOLVA FX-3000");
  std::map<WString, Item> items;
  std::map<WString, WString> values;
  std::map<std::pair<WString, WString>, WString> display;
  int outstanding = 0;
  int item_requests = 0;

  void SetValueAccess(const CapsValueAccess*) override {}
  CDB_NameNode* GetExtendDLLFileNameList() override { return nullptr; }
  CDB_NameNode* GetFeatureNameList() override { return nullptr; }
  CDB_NameNode* GetOptionNameList() override { return nullptr; }
  CDB_NameNode* GetAttributeNameList() override { return nullptr; }
  WCHAR* GetItemCurrentValue(const WCHAR* name) override {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : Hand(found->second);
  }
  CDB_Item* GetItem(const WCHAR* name) override {
    ++item_requests;
    const auto found = items.find(name);
    if (found == items.end()) return nullptr;
    ++outstanding;
    auto* record = new HandedItem{};
    record->kind = found->second.kind;
    record->range = {sizeof(CDB_RangeData), found->second.minimum, found->second.maximum, 0,
                     found->second.decimals};
    record->string = {sizeof(CDB_StringData), found->second.minimum, found->second.maximum};
    record->item.kind = record->kind.c_str();
    record->item.kind_data = record->kind == WT("range")
                                 ? static_cast<const void*>(&record->range)
                                 : static_cast<const void*>(&record->string);
    return &record->item;
  }
  WCHAR* GetDisplayString(const WCHAR* first, const WCHAR* second) override {
    const auto found = display.find({first, second ? second : WT("")});
    return found == display.end() ? nullptr : Hand(found->second);
  }
  void* GetItemStaticInfo(const WCHAR*) override { return nullptr; }
  void* GetDataItemList(const WCHAR*) override { return nullptr; }
  void ReleaseStream(WCHAR* text) override {
    if (!text) return;
    --outstanding;
    delete[] text;
  }
  void ReleaseList(void* list) override {
    --outstanding;
    delete reinterpret_cast<HandedItem*>(list);
  }
  void ReleaseStaticInfo(void*) override {}
  void ReleaseDataItemList(void*) override {}
  bool SetItemCurrentValue(const WCHAR*, const WCHAR*, INT) override { return false; }
  bool SetMultiItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetMultiItemCurrentValue(const WCHAR*) override { return false; }
  DWORD DoUpdateNow(bool) override { return 0; }
  const WCHAR* GetModelName() override { return model ? model->c_str() : nullptr; }
  bool Reconnect(const WCHAR*) override { return false; }
  bool UpdateExtPSZ(const WCHAR*) override { return false; }

 private:
  struct HandedItem {
    CDB_Item item{};  // first, so that the record's address is the item's
    WString kind;
    CDB_RangeData range{};
    CDB_StringData string{};
  };

  WCHAR* Hand(const WString& text) {
    ++outstanding;
    auto* copy = new WCHAR[text.size() + 1];
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
  }
};

inline Json::Value MachineSettings(unsigned ui_language, const char* user = "alice") {
  Json::Value settings(Json::objectValue);
  settings["ui_language"] = ui_language;
  settings["user_name"] = user;
  return settings;
}

inline constexpr char kChoiceEntry[] = "metadata/wording/wording.json";
inline constexpr char kLocaleChoice[] = R"({
  "mode": "locale",
  "default": "english",
  "locales": [
    {"language": "english", "locale_id": ["0x0409", "0x0809"]},
    {"language": "japanese", "locale_id": ["0x0411"]}
  ]
})";

class WordingTest : public ::testing::Test {
 protected:
  explicit WordingTest(unsigned ui_language = 0x0409) : machine_(MachineSettings(ui_language)) {
    AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    archive_.entries[kChoiceEntry] = kLocaleChoice;
  }
  ~WordingTest() override {
    store_.reset();
    EXPECT_EQ(caps_db_.outstanding, 0);
  }

  WordingArchiveOpener Opener() {
    return [this]() -> std::unique_ptr<WordingArchive> {
      ++archive_.opens;
      if (!archive_available_) return nullptr;
      return std::make_unique<MemoryWordingArchive>(archive_);
    };
  }
  LangDB* MakeStore(CapsDBIF* caps_db = nullptr) {
    return LangDB::Create(nullptr, &lock_, printer_.get(), caps_db ? caps_db : &caps_db_, Opener());
  }
  void Load() { store_.reset(MakeStore()); }
  // The finished text as a copy; "(null)" for null.
  WString Wording(const WCHAR* key, INT flags = 0) {
    const WCHAR* text = store_->GetWording(key, flags);
    return text ? text : WT("(null)");
  }
  // The cache file's host path below the driver's common folder.
  std::filesystem::path CacheFile(const std::string& relative) const {
    return machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "Tolva Fax" / "_common" / relative;
  }

  ScopedMachine machine_;
  ModuleLock lock_;
  std::unique_ptr<PrinterHandle> printer_;
  WordingArchiveData archive_;
  bool archive_available_ = true;
  WordingCapsDB caps_db_;
  std::unique_ptr<LangDB> store_;
};

}  // namespace faxapi::testing
