// Sessions on the sample printer that set a job through the setting exports, and the
// "api_forced_setting" record that their lock writes, as the driver reads it.
#include <faxapi.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/printers.h"
#include "support/sample_driver.h"
#include "support/scoped_machine.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::kSamplePrinter;

// A destination record with its address.
class Destination {
 public:
  Destination(std::uint32_t line_type, const std::string& address)
      : bytes_(sizeof(std::uint32_t) + address.size() + 1) {
    std::memcpy(bytes_.data(), &line_type, sizeof line_type);
    std::memcpy(bytes_.data() + sizeof line_type, address.c_str(), address.size() + 1);
  }
  const IfxDestinationRecord* get() const {
    return reinterpret_cast<const IfxDestinationRecord*>(bytes_.data());
  }

 private:
  std::vector<char> bytes_;
};

template <std::size_t N>
void Put(char (&slot)[N], const std::string& text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text.data(), std::min(text.size(), N));
}

class SessionSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    faxapi::testing::InstallSampleDriver();
    handle_ = IfxOpenEx(kSamplePrinter);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    if (handle_) {
      IfxForcedUnlock(handle_);
      IfxClose(handle_);
    }
  }

  fs::path Record(const char* name) const {
    return machine_.drive_c() / "ProgramData" / "TOLVA_DRV" / "TOLVA FAX Sample" / "TOLVA FAX" /
           name;
  }

  // The items of "api_forced_setting": a 4-byte length, a zlib stream of a flat JSON object.
  std::optional<Json::Value> ForcedSettings() const {
    std::ifstream in(Record("api_forced_setting"), std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < 4) return std::nullopt;
    uLongf length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uLongf{bytes[3]} << 24;
    std::string text(length, '\0');
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &length, bytes.data() + 4,
                   bytes.size() - 4) != Z_OK ||
        length != text.size()) {
      return std::nullopt;
    }
    Json::Value root;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
    return root;
  }

  faxapi::testing::ScopedMachine machine_;
  IFXHANDLE handle_ = nullptr;
};

// The line type named before a list applies to its addresses; a list that fails leaves the one
// before it.
// Each text slot takes its longest text and refuses one more byte (no terminator in the slot).
TEST_F(SessionSettings, TextSlotsTakeTheirLongestText) {
  const IFXHANDLE h = handle_;
  const struct {
    const char* what;
    std::size_t slot;
    std::function<std::int32_t(std::size_t length)> call;  // the field filled to length
  } cases[] = {
      {"sender company", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.company, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender department", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.department, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender contact", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.contact, 'a', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender telephone", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.telephone_number, '1', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"sender fax, the last slot", 65,
       [&](std::size_t n) {
         IfxCoverPageFromRecord r{};
         std::memset(r.fax_number, '1', n);
         return IfxCoverPageFrom(h, &r);
       }},
      {"recipient company", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.company, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient department", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.department, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient contact", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.contact, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"recipient honorific, the last slot", 65,
       [&](std::size_t n) {
         IfxCoverPageToRecord r{};
         std::memset(r.honorific, 'a', n);
         return IfxCoverPageTo(h, &r);
       }},
      {"box user name", 17,
       [&](std::size_t n) {
         IfxDocumentBoxRecord r{};
         std::memset(r.user_name, 'u', n);
         return IfxDocumentBox(h, &r);
       }},
      {"box file name", 17,
       [&](std::size_t n) {
         IfxDocumentBoxRecord r{};
         std::memset(r.file_name, 'f', n);
         return IfxDocumentBox(h, &r);
       }},
      {"box password, the last slot", 9,
       [&](std::size_t n) {
         IfxDocumentBoxRecord r{};
         std::memset(r.password, 'p', n);
         return IfxDocumentBox(h, &r);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(c.slot - 1), 0) << c.what;
    EXPECT_EQ(c.call(c.slot), 2) << c.what;
  }
  const std::string path_259 = "C:\\" + std::string(252, 'p') + ".fcp";
  ASSERT_EQ(path_259.size(), 259u);
  EXPECT_EQ(IfxSpecifyCoverPage(h, path_259.c_str()), 0);
  EXPECT_EQ(IfxSpecifyCoverPage(h, ("p" + path_259).c_str()), 2);
  EXPECT_EQ(IfxSaveAsFile(h, 1, path_259.c_str(), 1), 0);
  EXPECT_EQ(IfxSaveAsFile(h, 1, ("p" + path_259).c_str(), 1), 2);
}

// Values that the session refuses, through the codes of their exports.
TEST_F(SessionSettings, RefusedValuesAnswerTheirExportsCodes) {
  const IFXHANDLE h = handle_;
  const struct {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t code;
  } cases[] = {
      {"cover sheet without extension", [&] { return IfxSpecifyCoverPage(h, "C:\\sheet"); }, 2},
      {"cover sheet extension alone", [&] { return IfxSpecifyCoverPage(h, ".fcp"); }, 2},
      {"cover sheet extension and a letter", [&] { return IfxSpecifyCoverPage(h, "C:\\a.fcpx"); },
       2},
      {"empty save-as path", [&] { return IfxSaveAsFile(h, 1, "", 1); }, 2},
      {"empty mail address", [&] { return IfxMailNotification(h, 0, ""); }, 2},
      {"internal line", [&] { return IfxLineType(h, IFX_LINE_INTERNAL); }, 2},
      {"machine fax line", [&] { return IfxLineType(h, IFX_LINE_MACHINE_FAX); }, 0},
      {"minute 75", [&] { return IfxStartTime(h, 1, 1275); }, 2},
      {"start time off", [&] { return IfxStartTime(h, 0, 1275); }, 0},
      {"sender number", [&] { return IfxSetSenderInfo(h, "12", "secret"); }, 0},
      {"sender number beyond 50000", [&] { return IfxSetSenderInfo(h, "50001", ""); }, 2},
      {"empty destination list", [&] { return IfxSender(h, 0, ""); }, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.what;
}

// Once the session has locked, every setter refuses, each with its export's code.
class PrinterQueries : public ::testing::Test {
 protected:
  void SetUp() override { faxapi::testing::InstallSampleDriver(); }
  void SetDeviceValue(const char16_t* item, const char16_t* value) {
    faxapi::testing::SetPrinterText(u"TOLVA FAX", std::u16string(u"capsdb_scope::") + item, value);
  }
  faxapi::testing::ScopedMachine machine_;
};

TEST_F(PrinterQueries, LineTypesOfTheSamplePrinter) {
  // G3 line 2 with line 1 an extension and line 2 not, e-mail, IP fax over both protocols.
  constexpr std::int32_t kSample = 0x3801 | 0x0004 | 0x0010 | 0x0020 | 0x0100 | 0x4000 | 0x0600;
  std::int32_t mask = 0;
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, &mask), 0);
  EXPECT_EQ(mask, kSample);

  SetDeviceValue(u"enablelinetype_g4", u"on");
  SetDeviceValue(u"enableipfax", u"off");
  mask = 0x0080;  // the caller's bits stay
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, &mask), 0);
  EXPECT_EQ(mask, (kSample & ~0x0600) | 0x0080 | 0x0042);

  faxapi::testing::AddFaxPrinter(u"Other", u"PCL");
  mask = 0;
  EXPECT_EQ(IfxGetLineType("Other", &mask), 2);
  EXPECT_EQ(IfxGetLineType("No such printer", &mask), 2);
  EXPECT_EQ(IfxGetLineType(nullptr, &mask), 2);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(IfxGetLineType(kSamplePrinter, nullptr), 2);
}

TEST_F(PrinterQueries, DirectAddressIsDisabledOnlyByOn) {
  EXPECT_EQ(IfxCheckDirectAddress(kSamplePrinter), 0);
  const struct {
    const char16_t* value;
    std::int32_t disabled;
  } cases[] = {{u"on", 1}, {u"off", 0}, {u"On", 0}, {u"on ", 0}};
  for (const auto& c : cases) {
    SetDeviceValue(u"disabledirectaddress", c.value);
    EXPECT_EQ(IfxCheckDirectAddress(kSamplePrinter), c.disabled);
  }
  EXPECT_EQ(IfxCheckDirectAddress("No such printer"), 0);
  EXPECT_EQ(IfxCheckDirectAddress(nullptr), 0);
}

}  // namespace
