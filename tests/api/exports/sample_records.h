// The sample printer's record files as the driver reads them, and the session handles that write
// them, for the tests through the C boundary.
#pragma once

#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/sample_driver.h"
#include "support/test_machine.h"

namespace faxapi::testing {

using Bytes = std::vector<std::uint8_t>;

// The sample driver's storage folder, shared by its printers and users.
inline std::filesystem::path SampleDriverStorage() {
  return HostPath(WT("C:\\ProgramData\\TOLVA_DRV\\TOLVA FAX Sample"));
}

// The sample printer's record folder: the driver's name, then the printer's directory name.
inline std::filesystem::path SampleRecordFolder() { return SampleDriverStorage() / "TOLVA FAX"; }

// The bytes of a host file, or nothing when it cannot be read.
inline std::optional<Bytes> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a record file of the sample printer, or nothing when there is no file.
inline std::optional<Bytes> SampleRecordBytes(const char* name) {
  return FileBytes(SampleRecordFolder() / name);
}

// Writes a record file of the sample printer, making its folder.
inline void PutSampleRecord(const char* name, const Bytes& bytes) {
  std::filesystem::create_directories(SampleRecordFolder());
  std::ofstream(SampleRecordFolder() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Whether the sample printer has the record file.
inline bool HasSampleRecord(const char* name) {
  return std::filesystem::exists(SampleRecordFolder() / name);
}

// The record's text: a 4-byte little-endian length, then a zlib stream of that many bytes;
// nothing when the stream is broken or inflates to another length.
inline std::optional<std::string> InflateRecord(const Bytes& record) {
  if (record.size() < 4) return std::nullopt;
  const uLongf stated = record[0] | record[1] << 8 | record[2] << 16 | uLongf{record[3]} << 24;
  std::string text(stated, '\0');
  uLongf size = stated;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, record.data() + 4,
                 record.size() - 4) != Z_OK ||
      size != stated) {
    return std::nullopt;
  }
  return text;
}

// The items of the sample printer's "api_forced_setting", a flat JSON object; nothing when there
// is no such record or it holds no JSON text.
inline std::optional<Json::Value> ForcedSettingItems() {
  const auto record = SampleRecordBytes("api_forced_setting");
  if (!record) return std::nullopt;
  const auto text = InflateRecord(*record);
  if (!text) return std::nullopt;
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text->data(), text->data() + text->size(), &root, &errors)) {
    return std::nullopt;
  }
  return root;
}

// The session id that a handle holds after its magic number.
inline std::int32_t SessionId(IFXHANDLE handle) {
  std::int32_t id;
  std::memcpy(&id, reinterpret_cast<const char*>(handle) + 4, sizeof id);
  return id;
}

// A session id as the records store it: 4 bytes, little-endian.
inline Bytes IdBytes(std::int32_t id) {
  const auto n = static_cast<std::uint32_t>(id);
  return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

// A fresh machine with the sample driver installed and a session open on its printer, unlocked
// and closed after the test.
class SampleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallSampleDriver();
    handle_ = IfxOpenEx(kSamplePrinter);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_) {
      IfxForcedUnlock(handle_);
      IfxClose(handle_);
    }
  }

  std::optional<Json::Value> ForcedSettings() const { return ForcedSettingItems(); }

  TestMachine machine_;
  IFXHANDLE handle_ = nullptr;
};

}  // namespace faxapi::testing
