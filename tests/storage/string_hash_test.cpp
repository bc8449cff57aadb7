/*
 * Checks the text table StringHash in memory and in its cache files. The first cases cover lookup,
 * buckets, iteration order and the reuse of freed tables. The fixture further down adds a
 * simulated machine with a printer, because the path of a cache file depends on one. There a table
 * is saved with a time stamp and an id, the file's bytes are compared or altered, and a fresh
 * table tries to load it. A load succeeds only if the stamp, the checksum, the id check and the
 * whole content hold; the refusals checked here leave the target table as it was.
 */
#include "storage/string_hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/locked_file.h"
#include "core/printer_handle.h"
#include "storage/serial_buffer.h"
#include "support/child_processes.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pairs = std::vector<std::pair<WString, WString>>;

Pairs Contents(const StringHash& table) {
  Pairs pairs;
  for (auto it = table.Begin(); it != table.End(); ++it) pairs.emplace_back(it.key(), it.value());
  return pairs;
}

// The units of a text with its count, as the cache files hold them.
void AppendText(Bytes& bytes, WStringView text) {
  const std::size_t count = text.size() + 1;
  bytes.push_back(static_cast<std::uint8_t>(count));
  bytes.push_back(static_cast<std::uint8_t>(count >> 8));
  for (const WCHAR unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
}

// Gives altered payloads a correct checksum, so that a load gets past that check and has to judge
// the content itself.
Bytes WithTrailer(Bytes payload) {
  const std::uint32_t checksum = SerialChecksum(payload.data(), payload.size());
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
  return payload;
}

TEST(StringHash, InsertAndFind) {
  StringHash table(true);
  EXPECT_TRUE(table.Insert(WT("paper"), WT("Paper")));
  EXPECT_TRUE(table.Insert(WT("Paper"), WT("Capital")));
  EXPECT_TRUE(table.Insert(WT(""), WT("empty key")));
  EXPECT_TRUE(table.Insert(WT("no value"), WT("")));
  EXPECT_EQ(table.count(), 4u);
  EXPECT_EQ(WString(table.Find(WT("paper"))), WT("Paper"));
  EXPECT_EQ(WString(table.Find(WT("Paper"))), WT("Capital"));
  EXPECT_EQ(WString(table.Find(WT(""))), WT("empty key"));
  // An empty value is found as an empty text, so a null result can only mean that the key is
  // absent.
  EXPECT_EQ(WString(table.Find(WT("no value"))), WT(""));
  EXPECT_EQ(table.Find(WT("PAPER")), nullptr);
  EXPECT_EQ(table.Find(WT("pape")), nullptr);
  EXPECT_EQ(table.Find(nullptr), nullptr);

  // A null key or value is refused and leaves the count alone, whereas empty texts are accepted
  // for both.
  EXPECT_FALSE(table.Insert(nullptr, WT("v")));
  EXPECT_FALSE(table.Insert(WT("k"), nullptr));
  EXPECT_EQ(table.count(), 4u);
}

TEST(StringHash, HashAndBuckets) {
  EXPECT_EQ(StringHash::Hash(WT("")), 0u);
  // For each unit the hash so far is multiplied by 137 and the unit is added: 97 * 137 + 98 =
  // 13387.
  EXPECT_EQ(StringHash::Hash(WT("ab")), 97u * 137u + 98u);
  // The hash is taken modulo 2^32.
  std::uint64_t unwrapped = 0;
  // Six units stay well within 64 bits, so this is the true sum. Cutting it to 32 bits once at the
  // end equals wrapping at every step.
  for (int i = 0; i < 6; ++i) unwrapped = unwrapped * 137 + WT('z');
  ASSERT_GT(unwrapped, 0xFFFFFFFFull);
  EXPECT_EQ(StringHash::Hash(WT("zzzzzz")), static_cast<std::uint32_t>(unwrapped));
}

TEST(StringHash, KeysOfOneBucketAreAllFoundAndReplaced) {
  // One-unit keys u and u + 1987 share a bucket.
  const WString first(1, WCHAR{5});
  const WString second(1, WCHAR{5 + 1987});
  const WString third(1, WCHAR{5 + 2 * 1987});
  ASSERT_EQ(StringHash::Hash(first.c_str()) % StringHash::kBucketCount,
            StringHash::Hash(third.c_str()) % StringHash::kBucketCount);
  StringHash table(true);
  ASSERT_TRUE(table.Insert(first.c_str(), WT("1")));
  ASSERT_TRUE(table.Insert(second.c_str(), WT("2")));
  ASSERT_TRUE(table.Insert(third.c_str(), WT("3")));
  // The second and first keys already have others sharing their bucket. Replacing must find the
  // right entry there and not add a new one, so the count stays 3.
  ASSERT_TRUE(table.Insert(second.c_str(), WT("two")));
  ASSERT_TRUE(table.Insert(first.c_str(), WT("one")));
  EXPECT_EQ(table.count(), 3u);
  EXPECT_EQ(WString(table.Find(first.c_str())), WT("one"));
  EXPECT_EQ(WString(table.Find(second.c_str())), WT("two"));
  EXPECT_EQ(WString(table.Find(third.c_str())), WT("3"));
  // 5968 - 2 = 5966 falls into the same bucket but was not inserted, so an equal bucket alone must
  // not count as a match.
  EXPECT_EQ(table.Find(WString(1, WCHAR{5 + 3 * 1987}).c_str()), nullptr);
  EXPECT_EQ(Contents(table), (Pairs{{third, WT("3")}, {second, WT("two")}, {first, WT("one")}}));
}

TEST(StringHash, IteratesFromTheLastInsertedKeyAndReplacingKeepsThePlace) {
  StringHash table(true);
  EXPECT_EQ(table.Begin(), table.End());
  table.Insert(WT("a"), WT("1"));
  table.Insert(WT("b"), WT("2"));
  table.Insert(WT("c"), WT("3"));
  // Inserting an existing key changes its value only. If it moved the key to the front, "b" would
  // come before "c".
  table.Insert(WT("b"), WT("two"));
  EXPECT_EQ(Contents(table), (Pairs{{WT("c"), WT("3")}, {WT("b"), WT("two")}, {WT("a"), WT("1")}}));
}

TEST(StringHash, WithoutTheOrderFlagNothingIsIterated) {
  StringHash table(false);
  EXPECT_FALSE(table.keeps_order());
  table.Insert(WT("a"), WT("1"));
  table.Insert(WT("b"), WT("2"));
  // Count and lookup work without the flag, but iteration finds nothing. SaveCache therefore
  // refuses such a table.
  EXPECT_EQ(table.Begin(), table.End());
  EXPECT_EQ(table.count(), 2u);
  EXPECT_EQ(WString(table.Find(WT("b"))), WT("2"));
}

// Freed tables' memory is used again: a new table starts empty, and tables alive at once stay
// apart, from any number of threads.
TEST(StringHash, ANewTableInTheMemoryOfAFreedOneIsEmpty) {
  for (int round = 0; round < 3; ++round) {
    // The vector frees its tables at the end of each round, so the next round can receive the same
    // memory.
    std::vector<std::unique_ptr<StringHash>> tables;
    for (int i = 0; i < 12; ++i) {
      tables.emplace_back(new StringHash(i % 2 == 0));
      const StringHash& table = *tables.back();
      EXPECT_EQ(table.count(), 0u);
      EXPECT_EQ(table.Begin(), table.End());
      EXPECT_EQ(table.keeps_order(), i % 2 == 0);
      EXPECT_EQ(table.Find(WT("key")), nullptr);
      // The tables hold the same key with different values, "a" to "l". They are compared only
      // once all twelve exist, so memory shared by two of them would show.
      ASSERT_TRUE(tables.back()->Insert(WT("key"), WString(1, WT('a') + i).c_str()));
    }
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(WString(tables[i]->Find(WT("key"))), WString(1, WT('a') + i));
  }
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the counter is
    // shared and therefore atomic.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        // A failed allocation gives null here and is counted below. An exception leaving the
        // thread function would end the whole process.
        std::unique_ptr<StringHash> table(new (std::nothrow) StringHash(true));
        if (!table || table->count() != 0 || table->Find(WT("k")) ||
            !table->Insert(WT("k"), WString(1, WT('a') + t).c_str()) ||
            WString(table->Find(WT("k"))) != WString(1, WT('a') + t)) {
          ++failures;
        }
      }
    });
  }
  // The threads use the local counter by reference, so they must finish before it is read and
  // before it goes out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(StringHash, ManyKeys) {
  StringHash table(true);
  constexpr int kKeys = 20000;
  for (int i = 0; i < kKeys; ++i) {
    // The last unit alone makes the key unique. For i = 27 the key is "key", "B" and the unit
    // 0x11B.
    const WString key = WT("key") + WString(1, static_cast<WCHAR>(WT('A') + i % 26)) +
                        WString(1, static_cast<WCHAR>(0x100 + i));
    // The value is the tail of the key after "key", so each entry can be checked from its key
    // alone.
    ASSERT_TRUE(table.Insert(key.c_str(), key.c_str() + 3));
  }
  EXPECT_EQ(table.count(), static_cast<std::uint64_t>(kKeys));
  // Iteration runs from the last insertion back, so the index counts down from 20000 and must
  // reach exactly 0 if no entry is skipped or repeated.
  int index = kKeys;
  for (auto it = table.Begin(); it != table.End(); ++it) {
    --index;
    EXPECT_EQ(it.key()[4], static_cast<WCHAR>(0x100 + index));
    EXPECT_EQ(WStringView(table.Find(it.key())), WStringView(it.key() + 3));
  }
  EXPECT_EQ(index, 0);
}

// Supplies a simulated machine with one fax printer and helpers that reach the cache file from the
// host side, past the class under test. The machine is declared before the printer handle, so the
// handle is released first.
class StringHashCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::AddFaxPrinter(WT("Fax"));
    printer_.reset(PrinterHandle::Create(WT("Fax")));
    ASSERT_NE(printer_, nullptr);
  }

  // The reference gets a plain pointer while printer_ keeps ownership, so it should not be used
  // after the fixture is gone.
  CacheFileRef Reference(WString name = WT("wording\\table.dat")) const {
    return CacheFileRef(std::move(name), nullptr, nullptr, printer_.get());
  }

  static std::filesystem::path HostPath(const CacheFileRef& reference) {
    return testing::HostPath(reference.Path());
  }

  static Bytes ReadHostFile(const CacheFileRef& reference) {
    std::ifstream file(HostPath(reference), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
  }

  // Replaces the file's bytes and gives it the stamp again.
  static void RewriteHostFile(const CacheFileRef& reference, const Bytes& bytes,
                              const DateTimeStamp& stamp) {
    {
      // The inner block closes the stream before the stamp is set, since a write flushed later
      // would change the file time again.
      std::ofstream file(HostPath(reference), std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(LockedSetFileStamp(reference.Path(), stamp));
  }

  // Pairs are inserted in the order given, so iteration and the saved file show them in reverse.
  static void Fill(StringHash& table, const Pairs& pairs) {
    for (const auto& [key, value] : pairs) ASSERT_TRUE(table.Insert(key.c_str(), value.c_str()));
  }

  testing::ScopedMachine machine_;
  std::unique_ptr<PrinterHandle> printer_;
  // Saving and loading compare this stamp for equality, so the cases that expect a load pass the
  // same one to both.
  const DateTimeStamp stamp_{2024, 2, 29, 23, 59, 58};
};

TEST_F(StringHashCacheTest, TheFileLayout) {
  StringHash table(true);
  Fill(table, {{WT("a"), WT("1")}, {WT("bc"), WT("")}});
  const CacheFileRef reference = Reference();
  EXPECT_EQ(reference.Path(),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\wording\\table.dat"));
  // The 16 passed here does not limit the file: the payload expected below has 74 bytes.
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 16, stamp_, true, WT("v1")));

  // The payload starts with the number of pairs as 8 bytes, low byte first. A text that switches
  // the id check on or off follows, then the id, then the pairs from the last inserted to the
  // first.
  Bytes payload = {2, 0, 0, 0, 0, 0, 0, 0};
  AppendText(payload, WT("enable_id_check"));
  AppendText(payload, WT("v1"));
  AppendText(payload, WT("bc"));
  AppendText(payload, WT(""));
  AppendText(payload, WT("a"));
  AppendText(payload, WT("1"));
  EXPECT_EQ(ReadHostFile(reference), WithTrailer(payload));
  // The stamp is kept as the time of the file and is not part of its bytes.
  EXPECT_EQ(LockedGetFileStamp(reference.Path()), stamp_);

  // Without the id check and with a null id.
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 0, stamp_, false, nullptr));
  Bytes plain = {2, 0, 0, 0, 0, 0, 0, 0};
  AppendText(plain, WT("disable_id_check"));
  // A null id is stored as an empty text, so the field is present in either case.
  AppendText(plain, WT(""));
  AppendText(plain, WT("bc"));
  AppendText(plain, WT(""));
  AppendText(plain, WT("a"));
  AppendText(plain, WT("1"));
  EXPECT_EQ(ReadHostFile(reference), WithTrailer(plain));
}

TEST_F(StringHashCacheTest, ALoadedTableIteratesInTheReverseOrder) {
  StringHash saved(true);
  Fill(saved, {{WT("a"), WT("1")}, {WT("b"), WT("2")}, {WT("c"), WT("\u00FCber")}});
  ASSERT_TRUE(StringHash::SaveCache(Reference(), &saved, 8192, stamp_, false, WT("")));

  StringHash loaded(true);
  // The file holds c, b, a and the pairs are inserted in that order, so iteration now gives a, b,
  // c. The differing id does not matter because the file was saved with its check off.
  ASSERT_TRUE(StringHash::LoadCache(Reference(), &loaded, stamp_, WT("anything")));
  EXPECT_EQ(loaded.count(), 3u);
  EXPECT_EQ(Contents(loaded),
            (Pairs{{WT("a"), WT("1")}, {WT("b"), WT("2")}, {WT("c"), WT("\u00FCber")}}));

  // Saved again, the order turns once more; an empty table saves and loads as well.
  ASSERT_TRUE(StringHash::SaveCache(Reference(WT("again.dat")), &loaded, 8, stamp_, false, WT("")));
  StringHash again(true);
  ASSERT_TRUE(StringHash::LoadCache(Reference(WT("again.dat")), &again, stamp_, WT("")));
  EXPECT_EQ(Contents(again), Contents(saved));

  StringHash empty(true);
  ASSERT_TRUE(StringHash::SaveCache(Reference(WT("empty.dat")), &empty, 8, stamp_, false, WT("")));
  StringHash none(true);
  EXPECT_TRUE(StringHash::LoadCache(Reference(WT("empty.dat")), &none, stamp_, WT("")));
  EXPECT_EQ(none.count(), 0u);
}

TEST_F(StringHashCacheTest, AStampThatDiffersInAnyFieldIsStale) {
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  ASSERT_TRUE(StringHash::SaveCache(Reference(), &table, 64, stamp_, false, WT("")));
  const DateTimeStamp s = stamp_;
  // Three of the stamps are later in their one changed field and three are earlier, so a newer
  // file is refused just like an older one. The last is the default stamp.
  const std::vector<DateTimeStamp> stale = {
      {2025, s.month, s.day, s.hour, s.minute, s.second},
      {s.year, 3, s.day, s.hour, s.minute, s.second},
      {s.year, s.month, 28, s.hour, s.minute, s.second},
      {s.year, s.month, s.day, 22, s.minute, s.second},
      {s.year, s.month, s.day, s.hour, 58, s.second},
      {s.year, s.month, s.day, s.hour, s.minute, 59},
      DateTimeStamp{},
  };
  for (const DateTimeStamp& expected : stale) {
    StringHash loaded(true);
    EXPECT_FALSE(StringHash::LoadCache(Reference(), &loaded, expected, WT("")));
    EXPECT_EQ(loaded.count(), 0u);
  }
  StringHash loaded(true);
  EXPECT_TRUE(StringHash::LoadCache(Reference(), &loaded, stamp_, WT("")));

  // A missing file is not loaded either.
  EXPECT_FALSE(StringHash::LoadCache(Reference(WT("missing.dat")), &loaded,
                                     DateTimeStamp{1601, 1, 1, 0, 0, 0}, WT("")));
}

TEST_F(StringHashCacheTest, TheIdCheck) {
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  ASSERT_TRUE(
      StringHash::SaveCache(Reference(WT("checked.dat")), &table, 64, stamp_, true, WT("X")));
  ASSERT_TRUE(StringHash::SaveCache(Reference(WT("open.dat")), &table, 64, stamp_, false, WT("X")));
  ASSERT_TRUE(StringHash::SaveCache(Reference(WT("blank.dat")), &table, 64, stamp_, true, WT("")));
  struct Case {
    const WCHAR* file;
    // A null id counts as an empty one: it matches blank.dat but not checked.dat.
    const WCHAR* expected_id;
    bool loads;
  };
  const std::vector<Case> cases = {
      {WT("checked.dat"), WT("X"), true},  {WT("checked.dat"), WT("Y"), false},
      {WT("checked.dat"), WT("x"), false}, {WT("checked.dat"), nullptr, false},
      {WT("open.dat"), WT("Y"), true},     {WT("open.dat"), nullptr, true},
      {WT("blank.dat"), nullptr, true},    {WT("blank.dat"), WT("X"), false},
  };
  for (const auto& c : cases) {
    StringHash loaded(true);
    // The file decides whether ids are compared, not the caller, so open.dat loads with any of the
    // ids tried. The comparison is exact: "x" does not match "X".
    EXPECT_EQ(StringHash::LoadCache(Reference(c.file), &loaded, stamp_, c.expected_id), c.loads)
        << std::string(c.file, c.file + std::char_traits<WCHAR>::length(c.file));
    EXPECT_EQ(loaded.count(), c.loads ? 1u : 0u);
  }
}

TEST_F(StringHashCacheTest, AChangedByteFailsTheChecksum) {
  StringHash table(true);
  Fill(table, {{WT("key"), WT("value")}, {WT("x"), WT("y")}});
  const CacheFileRef reference = Reference();
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 64, stamp_, true, WT("id")));
  const Bytes file = ReadHostFile(reference);
  for (std::size_t i = 0; i < file.size(); ++i) {
    Bytes damaged = file;
    damaged[i] ^= 0x04;
    // The right stamp is put back after each change, so that the refusal comes from the bytes and
    // not from a stale file time.
    RewriteHostFile(reference, damaged, stamp_);
    StringHash loaded(true);
    EXPECT_FALSE(StringHash::LoadCache(reference, &loaded, stamp_, WT("id"))) << "byte " << i;
    EXPECT_EQ(loaded.count(), 0u);
  }
  // The original bytes, rewritten in the same way, load again. This shows that the rewriting
  // itself does not cause the refusals.
  RewriteHostFile(reference, file, stamp_);
  StringHash loaded(true);
  EXPECT_TRUE(StringHash::LoadCache(reference, &loaded, stamp_, WT("id")));
}

TEST_F(StringHashCacheTest, AShortFileIsNotLoaded) {
  StringHash table(true);
  Fill(table, {{WT("key"), WT("value")}});
  const CacheFileRef reference = Reference();
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  const Bytes file = ReadHostFile(reference);
  for (std::size_t size = 0; size < file.size(); ++size) {
    // The stamp is restored here too, so only the missing end of the file can make the load fail.
    // The sizes run from 0 to one byte less than the full file.
    RewriteHostFile(reference, Bytes(file.begin(), file.begin() + size), stamp_);
    StringHash loaded(true);
    EXPECT_FALSE(StringHash::LoadCache(reference, &loaded, stamp_, WT(""))) << "size " << size;
  }
}

// Contents whose checksum holds but that do not hold what the count and the header promise.
TEST_F(StringHashCacheTest, AContentShortOfItsCountIsNotLoadedAndInsertsNothing) {
  // Builds the start of a payload with any count, the id check off and an empty id, so that
  // neither the stamp nor the id can cause a refusal.
  auto header = [](std::uint64_t count) {
    Bytes bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    AppendText(bytes, WT("disable_id_check"));
    AppendText(bytes, WT(""));
    return bytes;
  };
  // Two complete pairs can be read before the third is missed, so a load that inserted pairs as it
  // read them would leave the table changed.
  Bytes two_of_three = header(3);
  AppendText(two_of_three, WT("a"));
  AppendText(two_of_three, WT("1"));
  AppendText(two_of_three, WT("b"));
  AppendText(two_of_three, WT("2"));
  // The largest 64-bit count with a single pair behind it; the load must fail and not take the
  // count on trust.
  Bytes huge_count = header(0xFFFFFFFFFFFFFFFFull);
  AppendText(huge_count, WT("a"));
  AppendText(huge_count, WT("1"));
  Bytes half_pair = header(1);
  // The key is there but its value is missing.
  AppendText(half_pair, WT("a"));
  Bytes no_header = {1, 0, 0, 0, 0, 0, 0, 0};
  // The count is 0, so no pair is needed, yet the missing id text alone makes the content invalid.
  Bytes no_id = {0, 0, 0, 0, 0, 0, 0, 0};
  AppendText(no_id, WT("disable_id_check"));
  // Only 4 of the 8 bytes of the count are present.
  const Bytes short_count = {1, 0, 0, 0};

  const CacheFileRef reference = Reference();
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  // Saving first creates the folder and the file, since the stream used for rewriting does not
  // create folders.
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  for (const Bytes& payload :
       {two_of_three, huge_count, half_pair, no_header, no_id, short_count}) {
    RewriteHostFile(reference, WithTrailer(payload), stamp_);
    StringHash loaded(true);
    // Three of the payloads carry a value for the same key "a". If one of them got through in
    // part, "old" would be replaced.
    loaded.Insert(WT("a"), WT("old"));
    EXPECT_FALSE(StringHash::LoadCache(reference, &loaded, stamp_, WT("")));
    EXPECT_EQ(Contents(loaded), (Pairs{{WT("a"), WT("old")}}));
  }

  // The same contents with the count they hold load.
  Bytes whole = header(2);
  AppendText(whole, WT("a"));
  AppendText(whole, WT("1"));
  AppendText(whole, WT("b"));
  AppendText(whole, WT("2"));
  RewriteHostFile(reference, WithTrailer(whole), stamp_);
  StringHash loaded(true);
  EXPECT_TRUE(StringHash::LoadCache(reference, &loaded, stamp_, WT("")));
  EXPECT_EQ(Contents(loaded), (Pairs{{WT("b"), WT("2")}, {WT("a"), WT("1")}}));
}

TEST_F(StringHashCacheTest, SaveNeedsAnOrderedTable) {
  StringHash unordered(false);
  Fill(unordered, {{WT("k"), WT("v")}});
  EXPECT_FALSE(StringHash::SaveCache(Reference(), &unordered, 64, stamp_, false, WT("")));
  EXPECT_FALSE(StringHash::SaveCache(Reference(), nullptr, 64, stamp_, false, WT("")));
  // The refusals come before anything is created, so no file is left behind.
  EXPECT_FALSE(std::filesystem::exists(HostPath(Reference())));
  EXPECT_FALSE(StringHash::LoadCache(Reference(), nullptr, stamp_, WT("")));
}

TEST_F(StringHashCacheTest, ATextTooLongForTheFileWritesNothing) {
  const CacheFileRef reference = Reference();
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  const Bytes before = ReadHostFile(reference);

  const WString too_long(SerialBuffer::kMaxTextLength + 1, WT('w'));
  ASSERT_TRUE(table.Insert(WT("long"), too_long.c_str()));
  EXPECT_FALSE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  // The earlier file is unchanged to the byte, so the refusal must come before its content is
  // touched.
  EXPECT_EQ(ReadHostFile(reference), before);
  EXPECT_FALSE(StringHash::SaveCache(reference, &table, 64, stamp_, false, too_long.c_str()));
}

TEST_F(StringHashCacheTest, AStampThatCannotBeSetFailsTheSave) {
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  // A save without its stamp could not be matched by a later load, so the failure is reported to
  // the caller.
  EXPECT_FALSE(StringHash::SaveCache(Reference(), &table, 64, DateTimeStamp{}, false, WT("")));
}

TEST_F(StringHashCacheTest, WithoutAPrinterThereIsNoCacheFile) {
  StringHash table(true);
  Fill(table, {{WT("k"), WT("v")}});
  const CacheFileRef reference(WT("table.dat"), nullptr, nullptr, nullptr);
  // The path is empty without a printer, and both directions report failure for it.
  EXPECT_EQ(reference.Path(), WT(""));
  EXPECT_FALSE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  EXPECT_FALSE(StringHash::LoadCache(reference, &table, stamp_, WT("")));
}

// Processes that save and load one cache file at once only ever load the whole table.
TEST_F(StringHashCacheTest, ConcurrentProcessesLoadWholeTablesOnly) {
  Pairs pairs;
  for (int i = 0; i < 300; ++i) {
    // The values are 0 to 49 units long, so the 300 entries differ in size and include empty
    // values.
    pairs.emplace_back(WT("key") + WString(1, static_cast<WCHAR>(0x100 + i)),
                       WString(static_cast<std::size_t>(i % 50), WT('v')));
  }
  StringHash table(true);
  Fill(table, pairs);
  const CacheFileRef reference = Reference();
  ASSERT_TRUE(StringHash::SaveCache(reference, &table, 64, stamp_, false, WT("")));
  // Children 0 and 2 save while 1 and 3 load, 20 rounds each. The exit code tells what went wrong:
  // 1 for a failed save, 2 for a table with the wrong number of entries.
  const std::vector<int> results = testing::RunInChildren(4, [&](int index) {
    for (int round = 0; round < 20; ++round) {
      if (index % 2 == 0) {
        if (!StringHash::SaveCache(reference, &table, 64, stamp_, false, WT(""))) return 1;
      } else {
        StringHash loaded(true);
        // A load that returns false is not counted as an error here; only one that succeeds with a
        // different count is.
        if (StringHash::LoadCache(reference, &loaded, stamp_, WT("")) &&
            loaded.count() != pairs.size()) {
          return 2;
        }
      }
    }
    return 0;
  });
  EXPECT_EQ(results, std::vector<int>(4, 0));
  StringHash loaded(true);
  // Once the children have ended, nothing competes for the file any more, so this load has to
  // succeed.
  EXPECT_TRUE(StringHash::LoadCache(reference, &loaded, stamp_, WT("")));
  EXPECT_EQ(loaded.count(), pairs.size());
}

}  // namespace
}  // namespace faxapi
