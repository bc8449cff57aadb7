// A hash table from wide-text keys to wide-text values that can remember the order of its keys,
// and its cache files in the driver's common folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "core/locked_file.h"
#include "core/platform.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

// One cache file: its name relative to the driver's common folder (it may hold sub-folders) and
// the host objects of its owner; the printer's driver name selects the folder.
class CacheFileRef {
 public:
  CacheFileRef(WString file_name, ModuleLock* module_lock, HMODULE module, PrinterHandle* printer)
      : file_name(std::move(file_name)),
        module_lock(module_lock),
        module(module),
        printer(printer) {}

  // The common folder of the printer's driver followed by the file name; empty without a
  // printer or driver name, and then no cache operation touches a file.
  WString Path() const;

  WString file_name;
  ModuleLock* module_lock;
  HMODULE module;
  PrinterHandle* printer;
};

// Keys are compared unit by unit. No operation throws; allocation failures leave the table as
// it was and answer false.
class StringHash {
 public:
  static constexpr std::uint32_t kBucketCount = 1987;

  // A key and its value, both owned copies (null in an empty bucket), and the rest of the
  // bucket's chain, owned as well. Nothing derives from it, so destroying the buckets needs no
  // virtual call per bucket.
  class Element final {
   public:
    Element() = default;
    // Most buckets of a table stay empty: those have nothing to free (an element without a key
    // has no value and no chain either).
    virtual ~Element() {
      if (key) Release();
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    WCHAR* key = nullptr;
    WCHAR* value = nullptr;
    Element* next = nullptr;

   private:
    void Release();
  };

  // A node of the order list; the last node, a sentinel, has no element.
  class ElementList {
   public:
    Element* element = nullptr;
    ElementList* next = nullptr;
  };

  // Walks the order list from the key inserted last to the key inserted first.
  class Iterator {
   public:
    explicit Iterator(const ElementList* node) : node_(node) {}
    const WCHAR* key() const { return node_->element->key; }
    const WCHAR* value() const { return node_->element->value; }
    Iterator& operator++() {
      node_ = node_->next;
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    const ElementList* node_;
  };

  explicit StringHash(bool keep_order);
  virtual ~StringHash();

  StringHash(const StringHash&) = delete;
  StringHash& operator=(const StringHash&) = delete;

  // The buckets take 64 KiB: the process keeps a few freed tables' memory for the next ones, so
  // that each new table does not fault its pages in again.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* memory, std::size_t size) noexcept;

  // Copies of key and value; an existing key gets the new value and keeps its place in the
  // order. False for a null text or when memory is short.
  bool Insert(const WCHAR* key, const WCHAR* value);
  // The stored value, valid until the key's value is replaced or the table destroyed; null for
  // a null or unknown key.
  const WCHAR* Find(const WCHAR* key) const;

  // Empty without the keep-order flag.
  Iterator Begin() const { return Iterator(head_); }
  Iterator End() const { return Iterator(tail_); }

  bool keeps_order() const { return keep_order_; }
  // Distinct keys.
  std::uint64_t count() const { return count_; }

  // h = h * 137 + unit over the key's units, modulo 2^32.
  static std::uint32_t Hash(const WCHAR* key);

  // Inserts the pairs of the cache file in file order, so the table iterates in the reverse order
  // of the one saved. False for a null table, a file whose time differs from stamp in any field,
  // a failed checksum, a content that does not hold the count, both texts of the header and every
  // pair, or an id check against expected_id (null reads as empty) that fails; nothing is
  // inserted then.
  static bool LoadCache(const CacheFileRef& reference, StringHash* table,
                        const DateTimeStamp& stamp, const WCHAR* expected_id);
  // Writes the count, the mode "enable_id_check" or "disable_id_check", the id (null reads as
  // empty) and every pair in iteration order, closed by the checksum, then sets the file's times
  // to stamp. False for a null table or one without the keep-order flag, a content that cannot
  // be built (memory, or a text longer than 65534 units: nothing is written then), a failed
  // write, or a failure to set the times.
  static bool SaveCache(const CacheFileRef& reference, const StringHash* table,
                        std::size_t capacity, const DateTimeStamp& stamp, bool id_check,
                        const WCHAR* id);

 private:
  Element buckets_[kBucketCount];
  bool keep_order_;
  ElementList* head_ = nullptr;
  ElementList* tail_ = nullptr;
  std::uint64_t count_ = 0;
};

}  // namespace faxapi
