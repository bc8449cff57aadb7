// The sample capabilities-database module: a small settings store behind the CDB_* entry
// points, its items described per model in tolvfxdb.json beside the module. Every text, name
// list and item record it hands out is kept in a ledger until released, so that a release of
// anything else, a second release and whatever is never released show (debugger output).
//
// Builds of the same source may leave entry points out: SAMPLE_CDB_WITHOUT_UPDATE_EXT_PSZ,
// SAMPLE_CDB_WITHOUT_MULTI_VALUES (both multi-item calls), SAMPLE_CDB_WITHOUT_RELEASE_STREAM.
#include <json/reader.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "capabilities/capsdb_module.h"
#include "core/platform.h"
#include "model.h"
#include "sample_capsdb_counts.h"
#include "module_export.h"

#define SAMPLE_CDB_EXPORT SAMPLE_EXPORT

namespace sample_capsdb {
namespace {

using faxapi::CapsDBEventHook;
using faxapi::CDB_DataAccess_S;
using faxapi::CDB_Item;
using faxapi::CDB_NameNode;
using faxapi::CDB_PrinterInfoAccess_S;
using faxapi::CDBHandle;

constexpr WCHAR kDescriptionName[] = WT("tolvfxdb.json");
// ReadDescription refuses a larger file, which also keeps the size within the DWORD that ReadFile
// takes.
constexpr DWORD kMaxDescriptionSize = 4 * 1024 * 1024;
// The most ReadDeviceValues will allocate when the host's function asks for a larger buffer.
constexpr INT kMaxDeviceValueSize = 64 * 1024;

void Trace(const faxapi::WString& text) {
  const faxapi::WString line = WT("Sample capabilities module: ") + text;
  OutputDebugStringW(line.c_str());
}

// Takes the digits from the right and puts each in front: 305 grows as "5", "05", "305". The loop
// runs once even for 0, which gives "0".
faxapi::WString Decimal(std::uint64_t value) {
  faxapi::WString text;
  do {
    text.insert(text.begin(), static_cast<WCHAR>(WT('0') + value % 10));
    value /= 10;
  } while (value != 0);
  return text;
}

// A name list: nodes linked in vector order, each pointing at its own text.
struct NameList {
  // The nodes hold pointers into texts and to each other, so neither vector may change after this.
  // The size is taken from texts because names has been moved from by then.
  explicit NameList(std::vector<faxapi::WString> names)
      : texts(std::move(names)), nodes(texts.size()) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      nodes[i] = {0, i + 1 < nodes.size() ? &nodes[i + 1] : nullptr, texts[i].c_str()};
    }
  }
  // Must stay declared before nodes: members are initialised in this order, and nodes takes its
  // size from texts.
  std::vector<faxapi::WString> texts;
  std::vector<CDB_NameNode> nodes;
};

// An item record together with what its pointers refer to. The pointers lead into the block
// itself, and short strings keep their characters inside the string object, so a filled block must
// not be moved or copied. The ledger therefore keeps it on the heap and moves only the unique_ptr.
struct ItemBlock {
  CDB_Item item{};
  faxapi::CDB_RangeData range{};
  faxapi::CDB_StringData string{};
  faxapi::WString name, default_value, current_value, label, kind;
  std::unique_ptr<NameList> allowed;
};

// What a CDBHandle points at. Values lie in three layers: set by the caller, read from the printer
// data, and the model's default. Setting and resetting touch only the first, so a reset uncovers
// the layer below.
struct Object {
  ModelSpec model;
  CDB_DataAccess_S data_access{};  // the functions and their context; the record is the host's
  // The values set since the last reset, and those the printer data holds.
  std::map<faxapi::WString, faxapi::WString, std::less<>> current;
  std::map<faxapi::WString, faxapi::WString, std::less<>> device;

  // Looks in current, then device, then the default. With default "1", device "2" and current "3"
  // the answer is "3", and "2" after a reset. Null means that no layer has a value. The pointer
  // leads into this object, so callers copy the text before anything changes.
  const faxapi::WString* Value(const ItemSpec& item) const {
    if (auto found = current.find(item.name); found != current.end()) return &found->second;
    if (auto found = device.find(item.name); found != device.end()) return &found->second;
    return item.default_value ? &*item.default_value : nullptr;
  }

  const ItemSpec* Find(const WCHAR* name) const {
    if (!name) return nullptr;
    auto found = model.items.find(faxapi::WStringView(name));
    return found == model.items.end() ? nullptr : &found->second;
  }

  // Reads the device items from the printer data (UTF-16 text, NULs at the end dropped).
  // Answers how many values were found.
  int ReadDeviceValues() {
    // Null when the host gave no data access record or one without this function; the items then
    // rest on their defaults.
    if (!data_access.ReadValue) return 0;
    int found = 0;
    for (const auto& [name, item] : model.items) {
      if (!item.device) continue;
      std::vector<BYTE> buffer(512);
      DWORD needed = 0;
      INT read = data_access.ReadValue(data_access.context, name.c_str(), buffer.data(),
                                       static_cast<INT>(buffer.size()), &needed);
      // A failed read that names a larger size gets one second try with that size: 2000 bytes
      // needed means a buffer of 2000. Above kMaxDeviceValueSize there is no second try and the
      // item is passed over.
      if (!read && needed > buffer.size() && needed <= kMaxDeviceValueSize) {
        buffer.resize(needed);
        read = data_access.ReadValue(data_access.context, name.c_str(), buffer.data(),
                                     static_cast<INT>(buffer.size()), &needed);
      }
      // Passes over a failed read, a size beyond the buffer and an odd number of bytes, which
      // cannot be UTF-16. The item keeps the device value of an earlier read, if it has one.
      if (!read || needed > buffer.size() || needed % 2 != 0) continue;
      faxapi::WString value(needed / 2, WT('\0'));
      for (std::size_t i = 0; i < value.size(); ++i) {
        // The low byte comes first: 41 00 becomes 0x0041. Joining the bytes also avoids reading
        // WCHARs through a BYTE pointer.
        value[i] = static_cast<WCHAR>(buffer[2 * i] | buffer[2 * i + 1] << 8);
      }
      while (!value.empty() && value.back() == WT('\0')) value.pop_back();
      // Device values pass the same check as values set by a caller, so a refused one neither
      // replaces the earlier value nor counts as found.
      if (!item.Accepts(value)) {
        Trace(WT("the printer data holds a value that item ") + name + WT(" does not accept"));
        continue;
      }
      device[name] = value;
      ++found;
    }
    return found;
  }
};

// Keeps what the entry points hand out, each piece under the address the caller receives. An
// address given back is looked up as a key before anything is done with it, so an unknown one is
// reported and not freed. The maps own texts, lists and item records; objects_ holds bare
// addresses, and CDB_ReleaseObject deletes the object. One mutex guards the maps and the counts
// together.
class Ledger {
 public:
  ~Ledger() {
    // A release is counted only when the entry was found, so no released count exceeds its partner
    // and the unsigned differences do not wrap.
    const std::uint64_t texts = counts_.texts_handed_out - counts_.texts_released;
    const std::uint64_t lists = counts_.lists_handed_out - counts_.lists_released;
    const std::uint64_t items = counts_.items_handed_out - counts_.items_released;
    const std::uint64_t objects = counts_.objects_created - counts_.objects_released;
    if (texts || lists || items || objects) {
      Trace(WT("unloaded with ") + Decimal(texts) + WT(" texts, ") + Decimal(lists) +
            WT(" name lists, ") + Decimal(items) + WT(" item records and ") + Decimal(objects) +
            WT(" objects not released"));
    }
  }

  WCHAR* HandOutText(const faxapi::WString& text) {
    // make_unique zeroes the array, so the extra element ends the text.
    auto copy = std::make_unique<WCHAR[]>(text.size() + 1);
    std::copy(text.begin(), text.end(), copy.get());
    // The address is taken before the move: copy is null once the map owns the array. HandOutList
    // and HandOutItem do the same.
    WCHAR* result = copy.get();
    std::lock_guard lock(mutex_);
    texts_.emplace(result, std::move(copy));
    ++counts_.texts_handed_out;
    return result;
  }

  CDB_NameNode* HandOutList(std::vector<faxapi::WString> names) {
    // An empty list has no first node to point at. Null is the answer and nothing is counted, so
    // there is nothing to release.
    if (names.empty()) return nullptr;
    auto list = std::make_unique<NameList>(std::move(names));
    // The address of the first node serves as the list's head and as its key. It stays valid
    // because only the unique_ptr moves.
    CDB_NameNode* result = list->nodes.data();
    std::lock_guard lock(mutex_);
    lists_.emplace(result, std::move(list));
    ++counts_.lists_handed_out;
    return result;
  }

  // Builds a record that depends on neither the model nor the object: each text is copied into the
  // block first, and the record then points at the copy. Fields without a value stay null from the
  // zeroed CDB_Item. A null current gives the static form that CDB_GetItemStaticInfo hands out.
  CDB_Item* HandOutItem(const ItemSpec& spec, const faxapi::WString* current) {
    auto block = std::make_unique<ItemBlock>();
    block->name = spec.name;
    block->item.name = block->name.c_str();
    if (spec.default_value) {
      block->default_value = *spec.default_value;
      block->item.default_value = block->default_value.c_str();
    }
    if (current) {
      block->current_value = *current;
      block->item.current_value = block->current_value.c_str();
    }
    if (!spec.allowed.empty()) {
      // NameList takes a copy of the allowed values, so the model keeps its own.
      block->allowed = std::make_unique<NameList>(spec.allowed);
      block->item.allowed_values = block->allowed->nodes.data();
      block->item.allowed_count = static_cast<std::uint32_t>(spec.allowed.size());
    }
    block->item.flags = spec.device ? faxapi::CDB_ITEM_DEVICE : 0;
    if (auto label = spec.display.find(WT("")); label != spec.display.end()) {
      block->label = label->second;
      block->item.label = block->label.c_str();
    }
    if (spec.kind == Kind::kRange) {
      block->kind = WT("range");
      // The limits are whole numbers scaled by the decimals, so the two belong together: a maximum
      // of 150 with 2 decimals means 1.50.
      block->range = {sizeof(block->range), spec.minimum, spec.maximum, 0, spec.decimals};
      block->item.kind_data = &block->range;
    } else {
      block->kind = WT("string");
      // For a string the limits are lengths in WCHARs, as ItemSpec::Accepts checks them.
      block->string = {sizeof(block->string), spec.minimum, spec.maximum};
      block->item.kind_data = &block->string;
    }
    // Taken after the branches, because assigning to the string may move its characters.
    block->item.kind = block->kind.c_str();
    CDB_Item* result = &block->item;
    std::lock_guard lock(mutex_);
    items_.emplace(result, std::move(block));
    ++counts_.items_handed_out;
    return result;
  }

  void ReleaseText(WCHAR* text) {
    if (!text) return;
    std::lock_guard lock(mutex_);
    // Erasing the entry destroys the unique_ptr and so frees the text. A second release finds no
    // entry and goes to BadRelease.
    if (texts_.erase(text)) {
      ++counts_.texts_released;
    } else {
      BadRelease(WT("a text"));
    }
  }

  // A name list or an item record.
  void ReleaseList(void* list) {
    if (!list) return;
    std::lock_guard lock(mutex_);
    // Lists and item records share one release call, so both maps are asked. Two live allocations
    // never have the same address, so the order does not matter.
    if (lists_.erase(list)) {
      ++counts_.lists_released;
    } else if (items_.erase(list)) {
      ++counts_.items_released;
    } else {
      BadRelease(WT("a list"));
    }
  }

  void AddObject(Object* object) {
    std::lock_guard lock(mutex_);
    objects_.insert(object);
    ++counts_.objects_created;
  }

  // Turns a handle into an object only when it is in the set. Null, an unknown handle and a
  // released one answer null, and the entry points rely on this as their first check.
  Object* FindObject(CDBHandle handle) {
    std::lock_guard lock(mutex_);
    return objects_.count(handle) ? static_cast<Object*>(handle) : nullptr;
  }

  // Only takes the handle out of the set; the caller deletes the object, and only on true. A
  // second release gets false, so the object is not deleted twice.
  bool RemoveObject(CDBHandle handle) {
    std::lock_guard lock(mutex_);
    if (!objects_.erase(handle)) {
      BadRelease(WT("an object"));
      return false;
    }
    ++counts_.objects_released;
    return true;
  }

  SampleCDB_Counts Counts() {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  // Called with mutex_ already held. It must not lock it again, as std::mutex is not recursive.
  void BadRelease(const faxapi::WString& what) {
    ++counts_.bad_releases;
    Trace(what + WT(" was released that is not handed out (released twice?)"));
  }

  std::mutex mutex_;
  std::unordered_map<const void*, std::unique_ptr<WCHAR[]>> texts_;
  std::unordered_map<const void*, std::unique_ptr<NameList>> lists_;
  std::unordered_map<const void*, std::unique_ptr<ItemBlock>> items_;
  std::unordered_set<const void*> objects_;
  SampleCDB_Counts counts_{};
};

// Built at the first call. As a static object it is destroyed when the module is unloaded or the
// process ends, and its destructor then traces what was not released.
Ledger& TheLedger() {
  static Ledger ledger;
  return ledger;
}

// The Windows path of the description beside this module.
faxapi::WString DescriptionPath() {
  HMODULE self = nullptr;
  // An address inside this module finds the module itself; a null module name would give the host
  // program. The reference count is left alone, so the handle needs no FreeLibrary.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&TheLedger), &self)) {
    return {};
  }
  faxapi::WString path(MAX_PATH, WT('\0'));
  const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
  // A path that does not fit is cut and the full buffer size returned, so a length equal to the
  // size counts as failure.
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  const auto slash = path.find_last_of(WT("\\/"));
  if (slash == faxapi::WString::npos) return {};
  // Keeps the slash: "C:\drv\a.dll" has its last one at index 6, and the first 7 characters plus
  // the name give "C:\drv\tolvfxdb.json".
  return path.substr(0, slash + 1) + kDescriptionName;
}

// Runs for every CDB_CreateObject, so a changed description applies to the next object, while
// existing ones keep the model they were built with. On false, error holds the text to trace.
bool ReadDescription(Json::Value& description, faxapi::WString& error) {
  const faxapi::WString path = DescriptionPath();
  if (path.empty()) {
    error = WT("cannot tell the module's own path");
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = WT("cannot open ") + path;
    return false;
  }
  LARGE_INTEGER size{};
  std::string text;
  bool read = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxDescriptionSize;
  if (read) {
    text.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD done = 0;
    // An empty file needs no ReadFile and is left to the parser to refuse. A read of fewer bytes
    // than the file's size counts as failed.
    read = text.empty() ||
           (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
            done == text.size());
  }
  // Closed before the result is looked at, so the failure path does not leave the handle open.
  CloseHandle(file);
  if (!read) {
    error = WT("cannot read ") + path;
    return false;
  }
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string messages;
  if (!reader->parse(text.data(), text.data() + text.size(), &description, &messages)) {
    error = path + WT(" is not JSON: ") + FromUtf8(messages).value_or(WT(""));
    return false;
  }
  return true;
}

// The field with "\\", "\c" and "\r" read back, in out; a field without a backslash is
// answered as it stands.
[[maybe_unused]] faxapi::WStringView UnescapeField(faxapi::WStringView field,
                                                   faxapi::WString& out) {
  // The answer is a view of field here and of out below, so both must outlive its use. "a\cb"
  // comes back as "a:b".
  if (field.find(WT('\\')) == faxapi::WStringView::npos) return field;
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != WT('\\')) {
      out += field[i];
    } else if (i + 1 < field.size()) {
      // Moves past the escaped character, so the second half of "\\" does not start a new escape.
      // Any other letter after a backslash is dropped along with it, as is a backslash at the very
      // end.
      const WCHAR next = field[++i];
      if (next == WT('\\')) out += WT('\\');
      if (next == WT('c')) out += WT(':');
      if (next == WT('r')) out += WT(';');
    }
  }
  return out;
}

// Calls use with each field of one escaped record: fields separated by ":", closed by ";". A
// field's text lasts until use returns.
template <typename Use>
[[maybe_unused]] void ForEachEscapedField(faxapi::WStringView text, Use&& use) {
  // Separators inside a field are written as escapes, so a plain ";" can only close the record.
  // Text after it is ignored, and a record without one is taken whole.
  const auto end = text.rfind(WT(';'));
  if (end != faxapi::WStringView::npos) text = text.substr(0, end);
  faxapi::WString buffer;
  std::size_t start = 0;
  for (;;) {
    const auto colon = text.find(WT(':'), start);
    // Without another colon the count is larger than what is left, and substr cuts it to the rest.
    // "a:b;" gives "a" and then "b"; an empty record gives one empty field. The buffer is shared
    // by the fields, so use must copy a text it wants to keep.
    use(UnescapeField(text.substr(start, colon - start), buffer));
    if (colon == faxapi::WStringView::npos) break;
    start = colon + 1;
  }
}

}  // namespace
}  // namespace sample_capsdb

using namespace sample_capsdb;

SAMPLE_CDB_EXPORT CDBHandle CDB_CreateObject(const WCHAR* model,
                                             const CDB_DataAccess_S* data_access,
                                             const CDB_PrinterInfoAccess_S* /*printer_info*/,
                                             const WCHAR* /*user_name*/, INT /*flag*/,
                                             INT /*reserved*/, CapsDBEventHook* /*event_hook*/) {
  // The callers are across a module boundary, so an exception ends here as a null handle. This
  // includes those that JsonCpp throws when a description field has a type it cannot convert.
  try {
    Json::Value description;
    faxapi::WString error;
    if (!ReadDescription(description, error)) {
      Trace(error);
      return nullptr;
    }
    std::string model_error;
    auto spec = LoadModel(description, model ? model : WT(""), model_error);
    if (!spec) {
      Trace(FromUtf8(model_error).value_or(WT("bad description")));
      return nullptr;
    }
    auto object = std::make_unique<Object>();
    object->model = std::move(*spec);
    // The record is copied, but its functions and context remain the host's. They must stay usable
    // as long as the object does, since CDB_DoUpdateNow calls them again.
    if (data_access) object->data_access = *data_access;
    // The count is not needed: an object without device values still works from its defaults.
    object->ReadDeviceValues();
    // Entered while the unique_ptr still owns the object, so a failing insert frees it. Ownership
    // passes to the caller only with release().
    TheLedger().AddObject(object.get());
    return object.release();
  } catch (...) {
    return nullptr;
  }
}

SAMPLE_CDB_EXPORT void CDB_ReleaseObject(CDBHandle handle) {
  // The ledger decides first. An unknown handle is counted as a bad release and its memory is not
  // touched.
  if (handle && TheLedger().RemoveObject(handle)) delete static_cast<Object*>(handle);
}

SAMPLE_CDB_EXPORT CDB_NameNode* CDB_GetExtendDLLFileNameList(CDBHandle handle) {
  Object* object = TheLedger().FindObject(handle);
  // Null stands both for an unknown handle and for a model without such files, because HandOutList
  // answers null for an empty list.
  return object ? TheLedger().HandOutList(object->model.extend_dlls) : nullptr;
}

// Every item.
SAMPLE_CDB_EXPORT CDB_NameNode* CDB_GetFeatureNameList(CDBHandle handle) {
  Object* object = TheLedger().FindObject(handle);
  if (!object) return nullptr;
  std::vector<faxapi::WString> names;
  // The names are copied into the list, which therefore remains valid after the object is
  // released.
  for (const auto& [name, item] : object->model.items) names.push_back(name);
  return TheLedger().HandOutList(std::move(names));
}

// The items that offer a choice of values.
SAMPLE_CDB_EXPORT CDB_NameNode* CDB_GetOptionNameList(CDBHandle handle) {
  Object* object = TheLedger().FindObject(handle);
  if (!object) return nullptr;
  std::vector<faxapi::WString> names;
  for (const auto& [name, item] : object->model.items) {
    if (!item.allowed.empty()) names.push_back(name);
  }
  return TheLedger().HandOutList(std::move(names));
}

// The items whose values come from the device.
SAMPLE_CDB_EXPORT CDB_NameNode* CDB_GetAttributeNameList(CDBHandle handle) {
  Object* object = TheLedger().FindObject(handle);
  if (!object) return nullptr;
  std::vector<faxapi::WString> names;
  for (const auto& [name, item] : object->model.items) {
    if (item.device) names.push_back(name);
  }
  return TheLedger().HandOutList(std::move(names));
}

// Null for an unknown handle or item, and also for a known item with no value in any layer. The
// text is a copy that later sets do not change; it goes back through CDB_ReleaseStream.
SAMPLE_CDB_EXPORT WCHAR* CDB_GetItemCurrentValue(CDBHandle handle, const WCHAR* name) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  const faxapi::WString* value = item ? object->Value(*item) : nullptr;
  return value ? TheLedger().HandOutText(*value) : nullptr;
}

SAMPLE_CDB_EXPORT CDB_Item* CDB_GetItem(CDBHandle handle, const WCHAR* name) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  // The record shows the values of this moment. Setting the item afterwards does not alter it.
  return item ? TheLedger().HandOutItem(*item, object->Value(*item)) : nullptr;
}

// (item, null): the item's label; (item, value): the text of that value.
SAMPLE_CDB_EXPORT WCHAR* CDB_GetDisplayString(CDBHandle handle, const WCHAR* first,
                                              const WCHAR* second) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(first) : nullptr;
  if (!item) return nullptr;
  auto found = item->display.find(faxapi::WStringView(second ? second : WT("")));
  return found == item->display.end() ? nullptr : TheLedger().HandOutText(found->second);
}

// The item record without a current value.
SAMPLE_CDB_EXPORT void* CDB_GetItemStaticInfo(CDBHandle handle, const WCHAR* name) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  return item ? TheLedger().HandOutItem(*item, nullptr) : nullptr;
}

// The item's allowed values as a name list.
SAMPLE_CDB_EXPORT void* CDB_GetDataItemList(CDBHandle handle, const WCHAR* name) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  return item ? TheLedger().HandOutList(item->allowed) : nullptr;
}

// 1 when set, 2 when the item refuses the value, -1 for an unknown object or item.
SAMPLE_CDB_EXPORT INT CDB_SetItemCurrentValue(CDBHandle handle, const WCHAR* name,
                                              const WCHAR* value, INT /*flag*/) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  if (!item || !value) return -1;
  if (!item->Accepts(value)) return 2;
  try {
    // Changes only this object's current layer. Nothing is written back to the printer data.
    object->current[item->name] = value;
    return 1;
  } catch (...) {
    return -1;
  }
}

#ifndef SAMPLE_CDB_WITHOUT_MULTI_VALUES
// A flat JSON object of item names and text values; names the model lacks and values an item
// refuses are passed over. 1 when the text is such an object (or empty).
SAMPLE_CDB_EXPORT INT CDB_SetMultiItemCurrentValue(CDBHandle handle, const WCHAR* settings) {
  Object* object = TheLedger().FindObject(handle);
  if (!object || !settings) return 0;
  try {
    const std::string text = ToUtf8(settings);
    // Answered before parsing, because the parser refuses an empty text.
    if (text.empty()) return 1;
    Json::Value values;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &values, nullptr) ||
        !values.isObject()) {
      return 0;
    }
    for (const auto& key : values.getMemberNames()) {
      const auto name = FromUtf8(key);
      // A number or other non-text value is passed over like an unknown name: {"a":"1","b":7} can
      // set a, leaves b as it was, and still gives 1.
      const auto value = values[key].isString() ? FromUtf8(values[key].asString()) : std::nullopt;
      const ItemSpec* item = name ? object->Find(name->c_str()) : nullptr;
      if (item && value && item->Accepts(*value)) object->current[item->name] = *value;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}
#endif

SAMPLE_CDB_EXPORT INT CDB_ResetItemCurrentValue(CDBHandle handle, const WCHAR* name) {
  Object* object = TheLedger().FindObject(handle);
  const ItemSpec* item = object ? object->Find(name) : nullptr;
  if (!item) return 0;
  // The item falls back to its device value or default. An item that was never set is no error and
  // gives 1 too.
  object->current.erase(item->name);
  return 1;
}

#ifndef SAMPLE_CDB_WITHOUT_MULTI_VALUES
// The names as one escaped record ("a:b;", "\\", "\c" and "\r" inside a name).
SAMPLE_CDB_EXPORT INT CDB_ResetMultiItemCurrentValue(CDBHandle handle, const WCHAR* names) {
  Object* object = TheLedger().FindObject(handle);
  if (!object || !names) return 0;
  try {
    auto& current = object->current;
    ForEachEscapedField(names, [&](faxapi::WStringView name) {
      // Looks among the set values only, so a name unknown to the model is passed over, unlike in
      // CDB_ResetItemCurrentValue. The view is used for the lookup alone and the entry is erased
      // by its iterator.
      if (const auto found = current.find(name); found != current.end()) current.erase(found);
    });
    return 1;
  } catch (...) {
    return 0;
  }
}
#endif

// Reads the device's values again: 0 when the printer data held any, else 5; 6 for an unknown
// object.
SAMPLE_CDB_EXPORT DWORD CDB_DoUpdateNow(CDBHandle handle, BOOL /*flag*/) {
  Object* object = TheLedger().FindObject(handle);
  if (!object) return faxapi::CDB_UPDATE_FAILED;
  try {
    // Only the device layer is refreshed, so an item the caller has set keeps showing the set
    // value until it is reset. Values read earlier stay when this read finds none.
    return object->ReadDeviceValues() > 0 ? 0 : faxapi::CDB_UPDATE_NOTHING;
  } catch (...) {
    return faxapi::CDB_UPDATE_FAILED;
  }
}

SAMPLE_CDB_EXPORT WCHAR* CDB_GetModelName(CDBHandle handle) {
  Object* object = TheLedger().FindObject(handle);
  return object ? TheLedger().HandOutText(object->model.name) : nullptr;
}

SAMPLE_CDB_EXPORT void CDB_ReleaseList(void* list) { TheLedger().ReleaseList(list); }

#ifndef SAMPLE_CDB_WITHOUT_RELEASE_STREAM
SAMPLE_CDB_EXPORT void CDB_ReleaseStream(WCHAR* text) { TheLedger().ReleaseText(text); }
#endif

#ifndef SAMPLE_CDB_WITHOUT_UPDATE_EXT_PSZ
// The sample keeps no extension files: 1 for any named file and driver.
SAMPLE_CDB_EXPORT INT CDB_UpdateExtPSZ(const WCHAR* argument, const WCHAR* driver_name) {
  return argument && *argument && driver_name && *driver_name ? 1 : 0;
}
#endif

SAMPLE_CDB_EXPORT void SampleCDB_GetCounts(SampleCDB_Counts* counts) {
  // A copy made under the ledger's lock, so the numbers belong to one moment.
  if (counts) *counts = TheLedger().Counts();
}
