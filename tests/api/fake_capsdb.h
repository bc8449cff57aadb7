// A small in-memory capabilities database and the settings accessor over it, for the tests of
// the settings layers.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/driver_settings.h"
#include "capabilities/capsdb_dll.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/metadata.h"
#include "core/driver_module.h"
#include "core/platform.h"
#include "core/wide_text.h"

namespace faxapi::testing {

// Items in list order, each with a current value or none. Texts and records handed out are
// counted until released.
class FakeCapsDB : public CapsDBIF {
 public:
  FakeCapsDB() = default;
  explicit FakeCapsDB(std::vector<std::pair<WString, std::optional<WString>>> items)
      : items_(std::move(items)) {}
  // The destructor only drops the node list. Texts and records still held by a caller are not
  // freed here; they remain visible as a nonzero outstanding count.
  ~FakeCapsDB() override { FreeNames(); }

  // The item's value, or none; nothing for an unknown item.
  std::optional<std::optional<WString>> Value(const WString& name) const {
    // The search stops at the first match, so if the constructor was given the same name twice,
    // the later entry is neither read nor changed.
    for (const auto& [item, value] : items_) {
      if (item == name) return value;
    }
    return std::nullopt;
  }
  // The item's value; none for an item without one or an unknown item.
  std::optional<WString> Current(const WString& name) const {
    // The default replaces the outer optional only. An unknown item and an item without a value
    // both come out as nullopt here, so call Value where the two must be told apart.
    return Value(name).value_or(std::nullopt);
  }
  // Changing an existing item keeps its place in the list and leaves its name untouched, so name
  // nodes already handed out remain valid. Only a new name reaches the end of the function.
  void Put(const WString& name, std::optional<WString> value) {
    for (auto& [item, current] : items_) {
      if (item == name) {
        current = std::move(value);
        return;
      }
    }
    // Appending can reallocate items_ and move the names, leaving the text pointers in nodes_
    // dangling, and the old chain would lack the new item. Dropping the nodes makes the next
    // GetFeatureNameList build them again; node pointers taken earlier must not be used any more.
    items_.emplace_back(name, std::move(value));
    FreeNames();
  }

  // Raised by GetItemCurrentValue and GetItem, lowered by ReleaseStream and ReleaseList. It is
  // zero when both sides balance and negative after too many releases. The releases don't check
  // for null, so releasing a null answer lowers it too.
  int outstanding = 0;  // texts and records not released
  // SetItemCurrentValue turns this value down for any item. Put does not look at it.
  WString refused_value = WT("refused");
  std::vector<WString> multi_settings;  // SetMultiItemCurrentValue texts
  std::vector<WString> resets;          // ResetMultiItemCurrentValue texts
  std::vector<INT> set_flags;

  void SetValueAccess(const CapsValueAccess*) override {}
  CDB_NameNode* GetExtendDLLFileNameList() override { return nullptr; }
  // The chain is built on the first call and reused until a new name is added. The nodes and their
  // texts belong to this object, are not counted in outstanding and must not be given to
  // ReleaseList.
  CDB_NameNode* GetFeatureNameList() override {
    if (items_.empty()) return nullptr;
    if (nodes_.empty()) {
      // The vector gets its full size before any link is set, because growing it inside the loop
      // could move the nodes and break the next pointers.
      nodes_.resize(items_.size());
      for (std::size_t i = 0; i < items_.size(); ++i) {
        nodes_[i].text = items_[i].first.c_str();
        // With three items, node 0 points to 1, node 1 to 2, and node 2 ends the chain with null.
        nodes_[i].next = i + 1 < items_.size() ? &nodes_[i + 1] : nullptr;
      }
    }
    return nodes_.data();
  }
  CDB_NameNode* GetOptionNameList() override { return nullptr; }
  CDB_NameNode* GetAttributeNameList() override { return nullptr; }
  WCHAR* GetItemCurrentValue(const WCHAR* name) override {
    const auto value = Value(name);
    // An unknown item and one without a value both answer null and count nothing. An item whose
    // value is the empty text still gets a buffer, holding just the terminator.
    if (!value || !*value) return nullptr;
    auto* text = new WCHAR[(*value)->size() + 1];
    // The range runs one past the size so that the terminator is copied too: a value of 3
    // characters fills a buffer of 4.
    std::copy((*value)->c_str(), (*value)->c_str() + (*value)->size() + 1, text);
    ++outstanding;
    return text;
  }
  CDB_Item* GetItem(const WCHAR* name) override {
    // Only the outer optional is tested, so an item that exists without a value still gets a
    // record.
    if (!Value(name)) return nullptr;
    ++outstanding;
    return new CDB_Item{};
  }
  WCHAR* GetDisplayString(const WCHAR*, const WCHAR*) override { return nullptr; }
  void* GetItemStaticInfo(const WCHAR*) override { return nullptr; }
  void* GetDataItemList(const WCHAR*) override { return nullptr; }
  void ReleaseStream(WCHAR* text) override {
    --outstanding;
    delete[] text;
  }
  void ReleaseList(void* list) override {
    --outstanding;
    // The cast gives delete the type that GetItem allocated; deleting through void* would be
    // undefined.
    delete static_cast<CDB_Item*>(list);
  }
  void ReleaseStaticInfo(void*) override {}
  void ReleaseDataItemList(void*) override {}
  bool SetItemCurrentValue(const WCHAR* name, const WCHAR* value, INT flag) override {
    // The flag is recorded before the checks, so refused calls appear in set_flags as well.
    set_flags.push_back(flag);
    // Unknown names must be stopped here, because Put would add them as new items.
    if (!Value(name) || value == refused_value) return false;
    Put(name, WString(value));
    return true;
  }
  bool SetMultiItemCurrentValue(const WCHAR* settings) override {
    // The text is only recorded; the items keep their values.
    multi_settings.emplace_back(settings);
    return true;
  }
  bool ResetItemCurrentValue(const WCHAR*) override { return false; }
  bool ResetMultiItemCurrentValue(const WCHAR* text) override {
    resets.emplace_back(text);
    for (const WString& name : ParseEscapedRecord(text)) {
      // A reset item loses its value but stays in the list, so it can be set again. Unknown names
      // are skipped, as Put would otherwise create them.
      if (Value(name)) Put(name, std::nullopt);
    }
    return true;
  }
  DWORD DoUpdateNow(bool) override { return CDB_UPDATE_NOTHING; }
  const WCHAR* GetModelName() override { return WT("Fake"); }
  bool Reconnect(const WCHAR*) override { return false; }
  bool UpdateExtPSZ(const WCHAR*) override { return false; }

 private:
  void FreeNames() { nodes_.clear(); }

  std::vector<std::pair<WString, std::optional<WString>>> items_;
  // Empty means not built yet, which is how GetFeatureNameList knows to fill it.
  std::vector<CDB_NameNode> nodes_;
};

// Answers the given database (or none) and nothing else.
class FakeMetaData : public MetaDataIF {
 public:
  // Both pointers are borrowed and not deleted by this class. A null database is allowed and is
  // what GetCapsDB then answers.
  FakeMetaData(CapsDBIF* database, MetaDataOptions* options)
      : database_(database), options_(options) {}
  CapsDBIF* GetCapsDB() override { return database_; }
  LangDB* GetLangDB() override { return nullptr; }
  PaperDB* GetPaperDB() override { return nullptr; }
  DeviceDB* GetDeviceDB() override { return nullptr; }
  MediaTypeDB* GetMediaTypeDB() override { return nullptr; }
  CapsDBEventHook* GetCapsDBEventHook() override { return nullptr; }
  GuiEventHook* GetGuiEventHook() override { return nullptr; }
  RenderEventHook* GetRenderEventHook() override { return nullptr; }
  UiEventHook* GetUiEventHook() override { return nullptr; }
  MetaDataOptions* GetOptions() override { return options_; }

 private:
  CapsDBIF* database_;
  MetaDataOptions* options_;
};

class FakeBinding : public CapsDBDll {
 public:
  FakeBinding() : CapsDBDll(nullptr) {}
};

// A driver module whose configuration module is a fixed handle.
class FakeDriverModule : public DriverModule {
 public:
  FakeDriverModule() : DriverModule(nullptr, nullptr, nullptr) {}
  HMODULE GetConfigModule() override { return config_module; }
  HMODULE config_module = reinterpret_cast<HMODULE>(0x10);
};

// The settings accessor over a fake database (none when database is null), counting what it
// makes; make_binding and make_metadata false make those steps fail.
class DriverSettingsOverFakes : public DriverSettings {
 public:
  // The database is borrowed and must outlive the use of this object. The driver module is made
  // fresh for each accessor.
  DriverSettingsOverFakes(CapsDBIF* database, ModuleLock* lock, PrinterHandle* printer)
      : DriverSettings(std::make_shared<FakeDriverModule>(), lock, printer), database_(database) {}

  bool make_binding = true;
  bool make_metadata = true;
  int bindings_made = 0;
  int metadata_made = 0;
  // This and metadata_module keep what the last successful MakeMetaData was given; a call made to
  // fail leaves them as they were.
  std::int32_t option_flags = 0;
  HMODULE metadata_module = nullptr;

 protected:
  CapsDBDll* MakeBinding(HMODULE) override {
    if (!make_binding) return nullptr;
    // Only successes are counted. The new object is not remembered here, so it is up to the caller
    // to delete it.
    ++bindings_made;
    return new FakeBinding();
  }
  MetaDataIF* MakeMetaData(HMODULE module, MetaDataOptions* options, CapsDBDll*) override {
    if (!make_metadata) return nullptr;
    ++metadata_made;
    // The options are read here, so they must not be null unless make_metadata is false. A null
    // database does not make this step fail: the metadata is made and then answers no database.
    option_flags = options->flags;
    metadata_module = module;
    return new FakeMetaData(database_, options);
  }

 private:
  CapsDBIF* database_;
};

}  // namespace faxapi::testing
