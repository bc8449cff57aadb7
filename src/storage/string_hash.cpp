#include "storage/string_hash.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "core/kept_blocks.h"
#include "core/printer_handle.h"
#include "storage/serial_buffer.h"
#include "storage/storage_folders.h"

namespace faxapi {
namespace {

constexpr WCHAR kEnableIdCheck[] = WT("enable_id_check");
constexpr WCHAR kDisableIdCheck[] = WT("disable_id_check");

// The table's allocation failures are bare wide texts, caught by Insert.
template <typename T>
T* NewOrThrowText(const WCHAR* text) {
  T* object = new (std::nothrow) T();
  if (!object) throw text;
  return object;
}

WCHAR* CopyText(const WCHAR* text) {
  const std::size_t length = std::char_traits<WCHAR>::length(text);
  auto* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) throw WT("Bad Allocation : wchar_t[]");
  std::copy_n(text, length + 1, copy);
  return copy;
}

bool TextsEqual(const WCHAR* a, const WCHAR* b) { return WStringView(a) == WStringView(b); }

// Freed tables' memory kept for the next tables.
KeptBlocks<sizeof(StringHash), 8> kept_tables;

}  // namespace

WString CacheFileRef::Path() const {
  if (!printer) return {};
  const WCHAR* driver = printer->GetDriverName();
  // Without a driver name the path would leave the driver's folders.
  if (!driver || !*driver) return {};
  return MakeStorageFolderPath(driver, WT("_common"), true) + file_name;
}

void StringHash::Element::Release() {
  delete[] key;
  delete[] value;
  // The chain is freed in a loop, so that a long chain cannot exhaust the stack.
  Element* rest = next;
  while (rest) {
    Element* after = rest->next;
    rest->next = nullptr;
    delete rest;
    rest = after;
  }
}

StringHash::StringHash(bool keep_order) : keep_order_(keep_order) {}

void* StringHash::operator new(std::size_t size) {
  if (void* memory = operator new(size, std::nothrow)) return memory;
  throw std::bad_alloc();
}

void* StringHash::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (size == sizeof(StringHash)) return kept_tables.Take();
  return ::operator new(size, std::nothrow);
}

void StringHash::operator delete(void* memory, std::size_t size) noexcept {
  if (size == sizeof(StringHash)) return kept_tables.Give(memory);
  ::operator delete(memory);
}

StringHash::~StringHash() {
  while (head_) {
    ElementList* after = head_->next;
    delete head_;
    head_ = after;
  }
}

std::uint32_t StringHash::Hash(const WCHAR* key) {
  std::uint32_t hash = 0;
  for (; *key; ++key) hash = hash * 137 + *key;
  return hash;
}

bool StringHash::Insert(const WCHAR* key, const WCHAR* value) {
  if (!key || !value) return false;
  try {
    Element* const bucket = &buckets_[Hash(key) % kBucketCount];
    Element* last = nullptr;
    if (bucket->key) {
      for (Element* element = bucket; element; element = element->next) {
        if (TextsEqual(element->key, key)) {
          WCHAR* copy = CopyText(value);
          delete[] element->value;
          element->value = copy;
          return true;
        }
        last = element;
      }
    }
    // Everything is allocated before anything is linked, so a failure changes nothing.
    std::unique_ptr<WCHAR[]> key_copy(CopyText(key));
    std::unique_ptr<WCHAR[]> value_copy(CopyText(value));
    std::unique_ptr<Element> overflow;
    if (last) overflow.reset(NewOrThrowText<Element>(WT("Bad Allocation : StringHash::Element")));
    std::unique_ptr<ElementList> node;
    std::unique_ptr<ElementList> sentinel;
    if (keep_order_) {
      node.reset(NewOrThrowText<ElementList>(WT("Bad Allocation : StringHash::ElementList")));
      if (!tail_) {
        sentinel.reset(NewOrThrowText<ElementList>(WT("Bad Allocation : StringHash::ElementList")));
      }
    }

    Element* const target = last ? overflow.release() : bucket;
    target->key = key_copy.release();
    target->value = value_copy.release();
    if (last) last->next = target;
    if (keep_order_) {
      if (sentinel) head_ = tail_ = sentinel.release();
      node->element = target;
      node->next = head_;
      head_ = node.release();
    }
    ++count_;
    return true;
  } catch (...) {
    return false;
  }
}

const WCHAR* StringHash::Find(const WCHAR* key) const {
  if (!key) return nullptr;
  const Element* const bucket = &buckets_[Hash(key) % kBucketCount];
  if (!bucket->key) return nullptr;
  for (const Element* element = bucket; element; element = element->next) {
    if (TextsEqual(element->key, key)) return element->value;
  }
  return nullptr;
}

bool StringHash::LoadCache(const CacheFileRef& reference, StringHash* table,
                           const DateTimeStamp& stamp, const WCHAR* expected_id) {
  if (!table) return false;
  try {
    const WString path = reference.Path();
    if (path.empty() || !LockedGetFileStamp(path).Equals(stamp)) return false;
    SerialBuffer buffer;
    {
      std::vector<std::uint8_t> bytes;
      if (!LockedReadFile(path, bytes) || !buffer.Load(bytes.data(), bytes.size())) return false;
    }

    std::uint64_t count = 0;
    if (!buffer.ReadUInt64(count)) return false;
    const WCHAR* mode = buffer.ReadWideString();
    const WCHAR* id = buffer.ReadWideString();
    if (!mode || !id) return false;
    if (TextsEqual(mode, kEnableIdCheck) && !TextsEqual(id, expected_id ? expected_id : WT(""))) {
      return false;
    }

    // Every pair is read before the first is inserted; each takes at least 8 bytes, which
    // bounds both the loop and the list whatever the count says.
    std::vector<std::pair<const WCHAR*, const WCHAR*>> pairs;
    pairs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.Remaining() / 8)));
    for (std::uint64_t i = 0; i < count; ++i) {
      const WCHAR* key = buffer.ReadWideString();
      const WCHAR* value = buffer.ReadWideString();
      if (!key || !value) return false;
      pairs.emplace_back(key, value);
    }
    bool inserted = true;
    for (const auto& [key, value] : pairs) inserted = table->Insert(key, value) && inserted;
    return inserted;
  } catch (...) {
    return false;
  }
}

bool StringHash::SaveCache(const CacheFileRef& reference, const StringHash* table,
                           std::size_t capacity, const DateTimeStamp& stamp, bool id_check,
                           const WCHAR* id) {
  if (!table || !table->keep_order_) return false;
  try {
    const WString path = reference.Path();
    if (path.empty()) return false;
    SerialBuffer buffer;
    if (!buffer.Init(capacity)) return false;
    buffer.WriteUInt64(table->count_);
    buffer.WriteWideString(id_check ? kEnableIdCheck : kDisableIdCheck);
    buffer.WriteWideString(id ? id : WT(""));
    for (Iterator it = table->Begin(); it != table->End(); ++it) {
      buffer.WriteWideString(it.key());
      buffer.WriteWideString(it.value());
    }
    // A content with a lost item is not finished.
    if (!buffer.Finish()) return false;
    const std::span<const std::uint8_t> content = buffer.Content();
    if (!LockedWriteFile(path, std::vector<std::uint8_t>(content.begin(), content.end()))) {
      return false;
    }
    return LockedSetFileStamp(path, stamp);
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
