/*
 * Checks how a factory device mode is built from a JSON document, how its two checksums guard it,
 * and when a stored device mode is accepted. The first tests write JSON through Factory into a
 * zeroed block and read it back at fixed byte offsets, so they pin the binary layout.
 * SealedDevmode adds private data and its checksum, and later tests damage copies of it. The
 * DeviceDBTest cases run the same block through a DeviceDB, fed from a metadata archive or from a
 * printer.
 */
#include "capabilities/device_db.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "capabilities/database_factory.h"
#include "capabilities/metadata.h"
#include "capabilities/metadata_archive_fixture.h"
#include "storage/serial_buffer.h"

namespace faxapi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An input that a fuzz target found, kept in tests/findings.
Bytes FindingBytes(const char* name) {
  std::ifstream in(std::string(FAXAPI_TEST_FINDINGS_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
using testing::ArchiveFile;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::istringstream(text) >> value;
  return value;
}

template <typename T>
T At(const Bytes& bytes, std::size_t offset) {
  T value;
  // Copying avoids unaligned access to the byte block. Offsets are not checked, so the caller must
  // keep offset + sizeof(T) within the block.
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}
template <typename T>
void Put(Bytes& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

WString TextAt(const Bytes& bytes, std::size_t offset) {
  WString text;
  // Stops at the first zero unit or after 32 units, the width of a name field: the one at 102 ends
  // at 102 + 64 = 166, where dmLogPixels begins.
  for (std::size_t i = 0; i < 32; ++i) {
    const auto unit = At<WCHAR>(bytes, offset + 2 * i);
    if (!unit) break;
    text += unit;
  }
  return text;
}

Bytes Factory(const std::string& document) {
  Bytes devmode(kDevmodeSize);
  FillFactoryDevmode(Parse(document), devmode.data());
  return devmode;
}

// A device mode with the driver's sizes and both checksums right.
Bytes SealedDevmode() {
  Bytes devmode = Factory(R"({"dmDeviceName": "Fax", "dmCopies": 3})");
  // Gives the private bytes a varying pattern, for example 236 * 7 = 1652, stored as 116. The
  // checksum follows; its slot at 228 lies before the bytes it covers, so storing it does not
  // change the sum.
  for (std::size_t i = 236; i < kDevmodeSize; ++i) devmode[i] = static_cast<std::uint8_t>(i * 7);
  Put<std::uint32_t>(devmode, 228, ComputePrivateDevmodeChecksum(devmode.data()));
  return devmode;
}

TEST(FactoryDevmode, LaysOutTheHeaderAndEveryPublicField) {
  const Bytes devmode = Factory(R"({
    "dmDeviceName": "TOLVA FAX", "dmDriverVersion": 7, "dmFields": 305419896,
    "dmOrientation": 1, "dmPaperSize": 2, "dmPaperLength": 3, "dmPaperWidth": 4, "dmScale": 5,
    "dmCopies": 6, "dmDefaultSource": 7, "dmPrintQuality": -8, "dmColor": 9, "dmDuplex": 10,
    "dmYResolution": 11, "dmTTOption": 12, "dmCollate": 13, "dmFormName": "A4",
    "dmLogPixels": 14, "dmBitsPerPel": 15, "dmPelsWidth": 16, "dmPelsHeight": 17, "dmNup": 18,
    "dmDisplayFrequency": 19, "dmICMMethod": 20, "dmICMIntent": 21, "dmMediaType": 22,
    "dmDitherType": 23, "dmReserved1": 24, "dmReserved2": 25, "dmPanningWidth": 26,
    "dmPanningHeight": 4294967295,
    "dmSpecVersion": 1, "dmSize": 2, "dmDriverExtra": 3})");
  EXPECT_EQ(TextAt(devmode, 0), WT("TOLVA FAX"));
  // dmSpecVersion, dmSize and dmDriverExtra in the document (1, 2, 3) have no effect: the header
  // keeps its own values, and 220 + 4620 gives the 4840 bytes of the block.
  EXPECT_EQ(At<std::uint16_t>(devmode, 64), 0x0401);
  EXPECT_EQ(At<std::uint16_t>(devmode, 66), 7);
  EXPECT_EQ(At<std::uint16_t>(devmode, 68), 220);
  EXPECT_EQ(At<std::uint16_t>(devmode, 70), 4620);
  EXPECT_EQ(At<std::uint32_t>(devmode, 72), 305419896u);
  // Thirteen signed 16-bit fields run from 76 up to the form name at 102. The document numbers
  // them 1 to 13, except index 7, dmPrintQuality, whose -8 shows that the sign survives.
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(At<std::int16_t>(devmode, 76 + 2 * i), i == 7 ? -8 : i + 1) << "field " << i;
  }
  EXPECT_EQ(TextAt(devmode, 102), WT("A4"));
  EXPECT_EQ(At<std::uint16_t>(devmode, 166), 14);
  EXPECT_EQ(At<std::uint32_t>(devmode, 168), 15u);
  EXPECT_EQ(At<std::uint32_t>(devmode, 172), 16u);
  EXPECT_EQ(At<std::uint32_t>(devmode, 176), 17u);
  EXPECT_EQ(At<std::uint32_t>(devmode, 180), 18u);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(At<std::uint32_t>(devmode, 184 + 4 * i), i == 8 ? 0xFFFFFFFFu : 19u + i)
        << "field " << i;
  }
  EXPECT_EQ(std::memcmp(devmode.data() + 220, "10DR", 4), 0);
  EXPECT_EQ(At<std::uint32_t>(devmode, 220), kDevmodeSignature);
  // The public checksum covers 64 to 219 (64 + 156 = 220), so neither the device name nor the
  // checksum itself is in the sum.
  EXPECT_EQ(At<std::uint32_t>(devmode, 224), SerialChecksum(devmode.data() + 64, 156));
  // Rules out 0 because ComputePublicDevmodeChecksum also returns 0 for a block that it refuses.
  EXPECT_NE(At<std::uint32_t>(devmode, 224), 0u);
  EXPECT_EQ(At<std::uint32_t>(devmode, 228), 0u);  // stored by GetFactoryDevmode
  for (std::size_t i = 232; i < kDevmodeSize; ++i) ASSERT_EQ(devmode[i], 0) << i;
}

TEST(FactoryDevmode, MembersOfTheWrongTypeOrWidth) {
  struct Case {
    const char* document;
    std::size_t offset;
    std::uint32_t expected;  // 16 bits at offsets below 168
  };
  // A value of the wrong JSON type leaves 0, while an integer that is too wide keeps its low bits:
  // 65537 is 0x10001 and becomes 1 in 16 bits, and 4294967297 becomes 1 in 32. Offset 180 takes
  // its value from dmNup, not from dmDisplayFlags.
  const Case cases[] = {
      {R"({"dmNup": 2})", 180, 2},
      {R"({"dmDisplayFlags": 5})", 180, 0},
      {R"({"dmDisplayFlags": 5, "dmNup": 3})", 180, 3},
      {R"({"dmCopies": "4"})", 86, 0},
      {R"({"dmCopies": 4.5})", 86, 0},
      {R"({"dmCopies": true})", 86, 0},
      {R"({"dmOrientation": 65537})", 76, 1},
      {R"({"dmOrientation": -1})", 76, 0xFFFF},
      {R"({"dmFields": 4294967297})", 72, 1},
      {R"({"dmFields": 18446744073709551615})", 72, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    const Bytes devmode = Factory(c.document);
    const std::uint32_t value = c.offset < 168 && c.offset != 72
                                    ? At<std::uint16_t>(devmode, c.offset)
                                    : At<std::uint32_t>(devmode, c.offset);
    EXPECT_EQ(value, c.expected) << c.document;
  }
}

TEST(FactoryDevmode, TextsKeepThirtyOneUnits) {
  const Bytes devmode = Factory(
      R"({"dmDeviceName": "0123456789012345678901234567890123456789", "dmFormName": 12,
          "dmCopies": 2})");
  EXPECT_EQ(TextAt(devmode, 0), WT("0123456789012345678901234567890"));
  // Of the 40 digits 31 are kept; the 32nd unit, at byte 62, stays zero as the terminator.
  EXPECT_EQ(At<std::uint16_t>(devmode, 62), 0);
  EXPECT_EQ(TextAt(devmode, 102), WT(""));
  EXPECT_EQ(At<std::uint16_t>(devmode, 86), 2);  // the text did not run into dmCopies
  const Bytes utf8 = Factory(R"({"dmFormName": "Lettre \u00e9t\u00e9 \ud83d\ude00"})");
  EXPECT_EQ(TextAt(utf8, 102), WT("Lettre \u00e9t\u00e9 \U0001F600"));
}

TEST(DevmodeChecksums, EachCoversItsOwnBytes) {
  const Bytes sealed = SealedDevmode();
  ASSERT_TRUE(VerifyPublicDevmodeChecksum(sealed.data()));
  ASSERT_TRUE(VerifyPrivateDevmodeChecksum(sealed.data()));
  // The offsets sit on both sides of each boundary: 63 and 64, 219 and 220, 235 and 236, and 4839
  // is the last byte. None of them touches the sizes at 68 to 71 or the stored checksums at 224 to
  // 231, so a failed check can come only from the data that the sum covers.
  for (std::size_t offset : {0, 63, 64, 100, 219, 220, 223, 232, 235, 236, 1000, 4839}) {
    Bytes changed = sealed;
    changed[offset] ^= 0x5A;
    const bool is_public = offset >= 64 && offset < 220;
    const bool is_private = offset >= 236;
    EXPECT_EQ(VerifyPublicDevmodeChecksum(changed.data()), !is_public) << offset;
    EXPECT_EQ(VerifyPrivateDevmodeChecksum(changed.data()), !is_private) << offset;
  }
}

TEST(DevmodeChecksums, NeedTheDriverSizesAndAStoredValue) {
  Bytes devmode = SealedDevmode();
  EXPECT_TRUE(HasDevmodeSizes(devmode.data()));
  Put<std::uint32_t>(devmode, 228, 0);
  EXPECT_FALSE(VerifyPrivateDevmodeChecksum(devmode.data()));

  Bytes other_extra = SealedDevmode();
  // A wrong dmDriverExtra rules out the private checksum but not the public one, which still has
  // its dmSize of 220; below, a wrong dmSize makes both 0.
  Put<std::uint16_t>(other_extra, 70, 100);
  EXPECT_FALSE(HasDevmodeSizes(other_extra.data()));
  EXPECT_EQ(ComputePrivateDevmodeChecksum(other_extra.data()), 0u);
  EXPECT_NE(ComputePublicDevmodeChecksum(other_extra.data()), 0u);

  Bytes other_size = SealedDevmode();
  Put<std::uint16_t>(other_size, 68, 156);
  EXPECT_EQ(ComputePublicDevmodeChecksum(other_size.data()), 0u);
  EXPECT_EQ(ComputePrivateDevmodeChecksum(other_size.data()), 0u);

  EXPECT_FALSE(HasDevmodeSizes(nullptr));
  EXPECT_FALSE(VerifyPublicDevmodeChecksum(nullptr));
  EXPECT_FALSE(VerifyPrivateDevmodeChecksum(nullptr));
  EXPECT_EQ(ComputePublicDevmodeChecksum(nullptr), 0u);
  EXPECT_EQ(ComputePrivateDevmodeChecksum(nullptr), 0u);
}

class DeviceDBTest : public testing::MetadataArchiveFixture {
 protected:
  std::unique_ptr<DeviceDB> Make() {
    return std::unique_ptr<DeviceDB>(DeviceDB::Create(config_, &lock_, printer_.get()));
  }
};

TEST_F(DeviceDBTest, TheFactoryDevmodeComesFromTheArchiveOnEveryCall) {
  WriteArchive({ArchiveFile("metadata/config/factory_default_public_devmode.json",
                            R"({"dmDeviceName": "TOLVA FAX", "dmPaperSize": 9})")});
  const auto db = Make();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->GetDevmodeSize(), 4840u);
  Bytes devmode(kDevmodeSize, 0xEE);
  ASSERT_TRUE(db->GetFactoryDevmode(devmode.data()));
  EXPECT_EQ(devmode, [] {
    Bytes expected = Factory(R"({"dmDeviceName": "TOLVA FAX", "dmPaperSize": 9})");
    // The private part is zeros here, yet its checksum is stored, over 4840 - 236 = 4604 bytes.
    // FillFactoryDevmode alone leaves the slot at 0.
    Put<std::uint32_t>(expected, 228, SerialChecksum(expected.data() + 236, 4604));
    return expected;
  }());
  EXPECT_TRUE(VerifyPublicDevmodeChecksum(devmode.data()));
  EXPECT_TRUE(VerifyPrivateDevmodeChecksum(devmode.data()));

  // The same object must see the replaced archive. The new document has no device name, so the
  // empty name also shows that nothing of the earlier result stays in the reused buffer.
  WriteArchive(
      {ArchiveFile("metadata/config/factory_default_public_devmode.json", R"({"dmPaperSize": 1})")},
      {2022, 1, 1, 0, 0, 0});
  ASSERT_TRUE(db->GetFactoryDevmode(devmode.data()));
  EXPECT_EQ(At<std::int16_t>(devmode, 78), 1);
  EXPECT_EQ(TextAt(devmode, 0), WT(""));
}

TEST_F(DeviceDBTest, WithoutTheFactoryDocumentTheBufferIsZeroed) {
  WriteArchive({ArchiveFile("metadata/config/other.json", "{}")});
  const auto db = Make();
  Bytes devmode(kDevmodeSize, 0xEE);
  EXPECT_FALSE(db->GetFactoryDevmode(devmode.data()));
  // Failure still overwrites the caller's buffer with zeros, unlike GetCurrentDevmode, which
  // leaves it alone when it refuses.
  EXPECT_EQ(devmode, Bytes(kDevmodeSize, 0));
  EXPECT_FALSE(db->GetFactoryDevmode(nullptr));
}

TEST_F(DeviceDBTest, TheCurrentDevmodeNeedsItsPrivatePartIntact) {
  Bytes stale_public = SealedDevmode();
  Put<std::uint32_t>(stale_public, 224, 12345);
  Bytes no_private_checksum = SealedDevmode();
  Put<std::uint32_t>(no_private_checksum, 228, 0);
  Bytes wrong_private = SealedDevmode();
  wrong_private[4000] ^= 1;
  const Bytes sealed = SealedDevmode();
  // The 320 bytes agree with the sizes 220 + 100, so this block is consistent in itself but does
  // not have the driver's layout.
  Bytes short_private(sealed.begin(), sealed.begin() + 320);
  Put<std::uint16_t>(short_private, 70, 100);
  // Sizes that add up, in a block that ends early.
  Bytes truncated(sealed.begin(), sealed.begin() + 2000);
  Bytes swapped_sizes = SealedDevmode();
  // The two sizes still add up to 4840 and the private bytes are untouched, so a check of the sum
  // alone would accept this block.
  Put<std::uint16_t>(swapped_sizes, 68, 4620);
  Put<std::uint16_t>(swapped_sizes, 70, 220);
  struct Case {
    const char* name;
    Bytes devmode;
    bool taken;
  };
  const Case cases[] = {
      {"sealed", sealed, true},
      {"stale public checksum", stale_public, true},
      {"private checksum 0", no_private_checksum, false},
      {"wrong private checksum", wrong_private, false},
      {"220 + 100 bytes", short_private, false},
      {"truncated", truncated, false},
      {"swapped sizes", swapped_sizes, false},
      {"tiny", Bytes(10, 1), false},
      // Found by fuzzing: sizes that add up, 3 bytes short, with a private checksum that holds
      // over the bytes that the spooler's record has after it.
      {"short of its sizes", FindingBytes("device_mode_short_of_its_sizes"), false},
      {"none", Bytes(), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto printer = AddPrinter(WT("Fax ") + WString(1, WT('a') + n++), c.devmode);
    ASSERT_TRUE(printer);
    const std::unique_ptr<DeviceDB> db(DeviceDB::Create(config_, &lock_, printer.get()));
    Bytes buffer(kDevmodeSize, 0xEE);
    EXPECT_EQ(db->GetCurrentDevmode(buffer.data()), c.taken);
    EXPECT_EQ(buffer, c.taken ? c.devmode : Bytes(kDevmodeSize, 0xEE));
  }
  EXPECT_FALSE(Make()->GetCurrentDevmode(nullptr));
}

TEST_F(DeviceDBTest, TheFactoryMakesOneDeviceDatabase) {
  MetaDataOptions options;
  const std::unique_ptr<MetaData> metadata(
      MetaData::Create(config_, &lock_, printer_.get(), &options, nullptr));
  ASSERT_TRUE(metadata);
  // The pointer stays with the metadata object: it is not deleted here, and a second request
  // returns the same one. The archive may be written after the database was made.
  DeviceDB* db = metadata->GetDeviceDB();
  ASSERT_TRUE(db);
  EXPECT_EQ(metadata->GetDeviceDB(), db);
  WriteArchive(
      {ArchiveFile("metadata/config/factory_default_public_devmode.json", R"({"dmCopies": 1})")});
  Bytes devmode(kDevmodeSize);
  EXPECT_TRUE(db->GetFactoryDevmode(devmode.data()));
}

}  // namespace
}  // namespace faxapi
