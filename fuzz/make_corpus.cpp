// Writes the seed corpus of every fuzz target from the sample driver: its JSON sources, its built
// metadata archive, and inputs framed by the library's own writers.
//   faxapi_fuzz_corpus SAMPLE_SOURCE_DIR SAMPLE_BUILD_DIR OUTPUT_DIR
#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "capabilities/device_db.h"
#include "capabilities/dummy_capsdb.h"
#include "capabilities/ext_lang_storage.h"
#include "capabilities/lang_db.h"
#include "capabilities/media_type_db.h"
#include "capabilities/metadata_archive.h"
#include "capabilities/paper_db.h"
#include "core/compression.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "fuzz_machine.h"
#include "sample_metadata.h"
#include "storage/job_code_blob.h"
#include "storage/local_storage_read_only.h"
#include "storage/settings_items.h"
#include "core/locked_file.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "machine.h"
#include "storage/serial_buffer.h"
#include "storage/string_hash.h"
#include "support/printers.h"
#include "support/scoped_machine.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A file that cannot be opened gives an empty vector rather than an error.
Bytes ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Makes the target's folder when needed and overwrites a seed of the same name, so callers must
// keep names distinct within a folder.
void WriteSeed(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// ASCII or UTF-8 text as UTF-16 units, little-endian, with the unit 0xFFFF that ends a text.
void AppendText(Bytes& out, const std::string& text) {
  // Decodes one UTF-8 character per pass: the lead byte gives the length and the top bits, and
  // each continuation byte adds six bits. E3 81 8B, for example, starts as 3, becomes 0xC1 and
  // then 0x304B, and goes out as the bytes 4B 30.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    char32_t code = lead;
    std::size_t length = 1;
    // The tests run from the largest lead byte down, since 0xF0 would pass the two lower ones as
    // well. A byte from 0x80 to 0xBF in lead position fails all three and becomes a unit of its
    // own value.
    if (lead >= 0xF0) {
      code = lead & 0x07, length = 4;
    } else if (lead >= 0xE0) {
      code = lead & 0x0F, length = 3;
    } else if (lead >= 0xC0) {
      code = lead & 0x1F, length = 2;
    }
    // The second bound stops at a sequence cut off by the end of the text; i then moves past the
    // end and the outer loop finishes.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // Low byte first, the order in which FuzzInput::Text puts a unit together.
    auto unit = [&out](char32_t u) {
      out.push_back(static_cast<std::uint8_t>(u));
      out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    // Codes above 0xFFFF need a surrogate pair: for 0x1F600 the remainder is 0xF600, whose upper
    // ten bits, 0x3D, give 0xD83D and whose lower ten, 0x200, give 0xDE00.
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
  }
  // Written even for an empty text. Without it FuzzInput::Text would read on into whatever
  // follows, up to its unit limit.
  out.push_back(0xFF);
  out.push_back(0xFF);
}

// Ends the program with status 1 when compression fails, so callers need not handle a missing
// blob.
Bytes Compressed(const Bytes& bytes) {
  Bytes blob;
  if (!faxapi::CompressBuffer(bytes, &blob)) std::exit(1);
  return blob;
}

// Throws when the source folder does not exist. Directory order is unspecified, hence the sort,
// which gives each run the same order of files.
std::vector<fs::path> JsonFiles(const fs::path& source) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Flattens the path relative to the source into one file name that still shows the folders:
// config/stream_filter.json becomes config_stream_filter.json.
std::string SeedName(const fs::path& source, const fs::path& file) {
  std::string name = fs::relative(file, source).string();
  for (char& c : name) {
    if (c == '/' || c == ' ') c = '_';
  }
  return name;
}

// Each seed twice: as the file stands, and framed (the target adds the checksum trailer).
void WriteCacheSeeds(const fs::path& folder, const std::string& name, const Bytes& cache,
                     const std::string& probe, std::uint8_t flags = 0) {
  WriteSeed(folder, name, faxapi::fuzz::CacheSeed(cache, probe, flags));
  // Bit 0 makes CacheSeed leave out the cache's last four bytes. CacheContent appends a checksum
  // computed over the payload it is given, so a mutated payload still ends in a matching one.
  WriteSeed(folder, name + "-framed", faxapi::fuzz::CacheSeed(cache, probe, flags | 1));
}

// The seeds of the targets over the installed sample driver: its cache files as the library
// builds them, its device modes, its extended wording and its stream filter.
void WriteSampleSeeds(const fs::path& source, const fs::path& output) {
  using namespace faxapi;
  using namespace faxapi::fuzz;
  // The sample keeps ownership of module, lock and printer and lives as long as the process; the
  // blocks below only borrow them.
  SampleDriver& sample = Sample();
  HMODULE module = sample.module;
  ModuleLock* lock = &sample.lock;
  PrinterHandle* printer = sample.printer.get();

  {
    const std::unique_ptr<PaperDB> db(PaperDB::Create(module, lock, printer, nullptr));
    PaperExtent size{};
    // This lookup has to precede the two reads, because the cache files are the database's own
    // output. The size it returns is not used.
    db->GetPaperSize(&size, nullptr, WT("a4"), kPaperUnitMillimetre, 0, 0);
    WriteCacheSeeds(output / "paper_cache", "paper", ReadCommonFile(WT("paper\\paper.dat")), "a4");
    WriteCacheSeeds(output / "paper_size_cache", "papersize_table",
                    ReadCommonFile(WT("paper\\papersize_table.dat")), "a4");
  }
  {
    const std::unique_ptr<MediaTypeDB> db(MediaTypeDB::Create(module, lock, printer, false));
    // Asked only so that the database builds its cache file; the command itself is dropped.
    db->GetJobCmd(WT("plain"));
    WriteCacheSeeds(output / "media_type_cache", "mediatype_information",
                    ReadCommonFile(kMediaTypeCache), "plain");
  }
  {
    // The store is given this object as a plain pointer, so it is declared first and destroyed
    // after the store.
    const std::unique_ptr<DummyCapsDB> caps_db(DummyCapsDB::Create(WT("TOLVA FX-3000")));
    std::unique_ptr<LangDB> store(LangDB::Create(module, lock, printer, caps_db.get()));
    store->GetWording(WT("enablelinetype_g3"), 0);  // a pattern's key: the memo changes
    // Destroys the store before its files are read, so that the seeds show them as the store
    // leaves them.
    store.reset();
    const char* const files[] = {"wordings.dat", "wordings_wc.dat", "index.dat"};
    const WString paths[] = {WT("wording\\TOLVA FX-3000\\english\\wordings.dat"),
                             WT("wording\\TOLVA FX-3000\\english\\wordings_wc.dat"),
                             WT("wording\\TOLVA FX-3000\\index.dat")};
    // The index into both arrays also goes into the flags, shifted left by one to keep bit 0 free
    // for the framed mark: the plain seeds carry 0, 2 and 4, the framed ones 1, 3 and 5.
    for (std::uint8_t i = 0; i < 3; ++i) {
      WriteCacheSeeds(output / "wording_cache", files[i], ReadCommonFile(paths[i]), "fax_send",
                      static_cast<std::uint8_t>(i << 1));
    }
  }
  {
    const auto store = OpenMetadataArchive(module, lock, printer);
    // Must come before the read below, which takes the cache file that loading the index leaves.
    store->LoadIndex();
    WriteCacheSeeds(output / "index_cache", "cfz_index", ReadCommonFile(WT("cfz_index.dat")),
                    "metadata/paper/paper.json");
  }
  {
    const std::unique_ptr<DeviceDB> db(DeviceDB::Create(module, lock, printer));
    // GetFactoryDevmode receives a pointer without a length, so the buffer needs its full size
    // beforehand.
    Bytes devmode(kDevmodeSize);
    if (!db->GetFactoryDevmode(devmode.data())) std::exit(1);
    devmode.insert(devmode.begin(), 0);  // the printer's current device mode
    WriteSeed(output / "device_mode", "factory-devmode", devmode);
    Bytes document{1};  // the factory document
    const Bytes text = ReadBytes(source / "config" /
                                 "factory_default_public_devmode.json");
    document.insert(document.end(), text.begin(), text.end());
    WriteSeed(output / "device_mode", "factory_default_public_devmode.json", document);
  }
  {
    const std::unique_ptr<ExtLangStorage> storage(ExtLangStorage::Create(module, lock, printer));
    WriteSampleWordingPackage(storage->GetDefaultPackagePath());
    // The package must already lie at the default path when it is checked, and Rebuild runs only
    // after the check has succeeded.
    if (!storage->CheckPackage(nullptr) || !storage->Rebuild(WT("TOLVA FX-3000"))) std::exit(1);
    // The id and the wording blob are fetched from the printer's driver data after the rebuild; if
    // either is missing the program ends with status 1 instead of writing a partial seed.
    RegistryAccess data(printer, lock, kPrinterDriverDataKey);
    WString id;
    Bytes blob;
    if (!data.GetString(WT("ExtModelWordingID"), id, kUiScope) ||
        !data.GetBinary(WT("ExtModelWording"), blob, kUiScope)) {
      std::exit(1);
    }
    // Three texts, each closed by its end unit, then the blob. The blob needs no length because it
    // runs to the end of the seed.
    Bytes seed;
    AppendText(seed, "TOLVA FX-3000");
    AppendText(seed, "english");
    AppendText(seed, WideToUtf8(id));
    seed.insert(seed.end(), blob.begin(), blob.end());
    WriteSeed(output / "ext_wording", "stored-wording", seed);
  }
  {
    // Four items of the filter, every other one with a value, then the filter.
    Bytes items{4};
    // Each item takes 11 bytes: the choice, four units of text and the end unit. With the count in
    // front, items holds 1 + 4 * 11 = 45 bytes, which both seeds below share.
    for (const std::uint8_t choice : {1, 2, 3, 5}) {
      items.push_back(choice);
      AppendText(items, "1234");
    }
    // The first byte differs between the two kinds of seed: 0 in front of a built cache file, 2 in
    // front of the JSON document.
    Bytes cache{0};
    cache.insert(cache.end(), items.begin(), items.end());
    {
      // A settings source without names or values, enough for Create, which is called here only so
      // that stream_filter.dat exists for the read that follows.
      struct NoItems final : SettingsItemsIF {
        std::vector<WString> ItemNames() override { return {}; }
        bool CurrentValue(const WString&, WString&) override { return false; }
      } none;
      if (!Serialize::Create(module, lock, printer, &none)) std::exit(1);
    }
    const Bytes built = ReadCommonFile(WT("stream_filter.dat"));
    cache.insert(cache.end(), built.begin(), built.end());
    WriteSeed(output / "stream_filter", "stream_filter.dat", cache);
    Bytes document{2};
    document.insert(document.end(), items.begin(), items.end());
    const Bytes text =
        ReadBytes(source / "config" / "stream_filter.json");
    document.insert(document.end(), text.begin(), text.end());
    WriteSeed(output / "stream_filter", "stream_filter.json", document);
  }
}

}  // namespace

// Returns 2 for a wrong number of arguments and 1 when a library call checked here fails. Seeds
// written before a failure stay in the output folder.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SAMPLE_SOURCE_DIR SAMPLE_BUILD_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path source = argv[1], built = argv[2], output = argv[3];
  const auto json_files = JsonFiles(source);

  // Addresses of every destination kind: type, field choice, address, field value.
  const struct {
    int type;
    const char* address;
    const char* field;
  } addresses[] = {
      {0, "03-1234-5678", "Tolva Ltd."},
      {0, "0312345678P12W3S45I678", "Sales"},
      {1, "0312345678/2", "Mr."},
      {2, "user@example.com", "Contact"},
      {2, "\"quoted name\"@[192.168.0.1]", "x"},
      {3, "1234", "Office"},
      {4, "0312345678U5", "Company"},
      {9, "192.168.0.10", "Dept."},
      {9, "[::ffff:192.168.0.1]S1I2", "n"},
      {10, "sip:user@example.com", "n"},
      {11, "12345", "Name"},
      {12, "50000", "Name"},
      {13, "fax@machine.example", "n"},
      {14, "direct@example.com", "n"},
      {15, "+81312345678", "n"},
      {7, "0-0312345678", "\xe3\x81\x8b\xe3\x81\xaa"},
  };
  int number = 0;
  for (const auto& a : addresses) {
    // The counter goes up only in the WriteSeed call below, so the field choice and the file name
    // come from the same number: address-3 has 15 as its second byte, and the last, address-15,
    // has 75, well within a byte.
    Bytes seed{static_cast<std::uint8_t>(a.type), static_cast<std::uint8_t>(number * 5)};
    AppendText(seed, a.address);
    AppendText(seed, a.field);
    WriteSeed(output / "address_grammar", "address-" + std::to_string(number++), seed);
  }

  // Each JSON source gives four seeds under one name: the plain text, the text compressed, a
  // job-code input and a serial buffer.
  for (const auto& file : json_files) {
    const Bytes text = ReadBytes(file);
    const std::string name = SeedName(source, file);
    WriteSeed(output / "json_documents", name, text);
    WriteSeed(output / "compressed_blob", name, Compressed(text));
    // Laid out as the job-code target reads it: key, text, then the blob as the rest. The key
    // consists of letters only, so it passes the target's test for item names and SetString is
    // reached.
    Bytes jobcode;
    AppendText(jobcode, "faxnumber");
    AppendText(jobcode, "0312345678");
    const Bytes blob = Compressed(text);
    jobcode.insert(jobcode.end(), blob.begin(), blob.end());
    WriteSeed(output / "job_code_blob", name, jobcode);

    // A cache-file content: the file's lines as counted texts and integers, then the checksum.
    faxapi::SerialBuffer buffer;
    if (!buffer.Init(256)) return 1;
    buffer.WriteUInt32(static_cast<std::uint32_t>(text.size()));
    std::u16string line;
    for (const std::uint8_t byte : text) {
      // A line is written when its newline arrives, as its text and then its length; text after
      // the last newline is left out. The content "{\n}\n" gives the size 4, then "{" and 1, then
      // "}" and 1.
      if (byte == '\n') {
        buffer.WriteWideString(reinterpret_cast<const WCHAR*>(line.c_str()));
        buffer.WriteUInt16(static_cast<std::uint16_t>(line.size()));
        line.clear();
      } else {
        // Widens the byte without decoding, so a UTF-8 character of three bytes becomes three
        // units.
        line.push_back(byte);
      }
    }
    buffer.WriteUInt64(0x0123456789ABCDEFull);
    // Content is taken only after Finish has succeeded, so that the seed holds the completed
    // buffer.
    if (!buffer.Finish()) return 1;
    Bytes cache{0x1B};  // reads: text, u16, text, u32 ...
    const auto content = buffer.Content();
    cache.insert(cache.end(), content.begin(), content.end());
    WriteSeed(output / "serial_buffer", name, cache);
  }

  // String hash caches as the library saves them: the members of each wording document.
  {
    // The machine has to exist before the printer is added and opened, since both belong to it.
    faxapi::fuzz::Machine();
    faxapi::testing::AddFaxPrinter(WT("Fax"));
    const std::unique_ptr<faxapi::PrinterHandle> printer(faxapi::PrinterHandle::Create(WT("Fax")));
    const faxapi::CacheFileRef reference(WT("seed.dat"), nullptr, nullptr, printer.get());
    for (const auto& file : json_files) {
      Json::Value document;
      std::ifstream in(file);
      // A null printer skips every file, and the test for an object comes before getMemberNames,
      // which JsonCpp does not allow on an array or a plain value.
      if (!printer || !Json::parseFromStream(Json::CharReaderBuilder(), in, &document, nullptr) ||
          !document.isObject()) {
        continue;
      }
      faxapi::StringHash table(true);
      for (const auto& name : document.getMemberNames()) {
        // Nested objects and other values are passed over, because the table takes texts and
        // asString fails on an object or array.
        if (!document[name].isString()) continue;
        // Key and value are widened char by char, not decoded; for ASCII this gives the same text.
        std::u16string key(name.begin(), name.end());
        const std::string text = document[name].asString();
        std::u16string value(text.begin(), text.end());
        table.Insert(key.c_str(), value.c_str());
      }
      // A document without a text member directly under its root leaves no entry and gets no seed.
      if (table.count() == 0) continue;
      const faxapi::DateTimeStamp stamp{2024, 2, 29, 23, 59, 58};
      // All documents are saved through the same reference, so each file must be read back before
      // the next pass saves over it.
      if (!faxapi::StringHash::SaveCache(reference, &table, 4096, stamp, true, WT("v1"))) return 1;
      Bytes seed{1};
      // The reference holds a Windows path; MapPath gives the host file that ReadBytes can open.
      const Bytes saved = ReadBytes(*winapi_internal::MapPath(reference.Path()));
      seed.insert(seed.end(), saved.begin(), saved.end());
      WriteSeed(output / "string_hash_cache", SeedName(source, file), seed);
    }
  }

  // Looks only at files directly in the build folder. A .cfz file goes to both targets, a .dlz
  // file to archive_layer alone.
  for (const auto& entry : fs::directory_iterator(built)) {
    if (entry.path().extension() == ".cfz") {
      WriteSeed(output / "zip_reader", entry.path().filename().string(), ReadBytes(entry.path()));
    }
    if (entry.path().extension() == ".cfz" || entry.path().extension() == ".dlz") {
      WriteSeed(output / "archive_layer", entry.path().filename().string(),
                ReadBytes(entry.path()));
    }
  }

  // Works on the same machine as the string hashes above, because Sample() calls Machine() again
  // and gets the existing one.
  WriteSampleSeeds(source, output);

  // Setter calls: each a selector byte and its arguments, as setter_exports reads them.
  const std::vector<Bytes> sessions = {
      {9, 1},                                                           // IfxLineType G3
      {11, 1, '0', '3', '1', '2', '3', '4', '5', '6', '7', '8', 0, 1},  // one destination
      {15, 0, '1', '2', '3', '4', 0, 16, 0, 'u', 's', 'e', 'r', 0},     // user code and id
      {0, 1, 1, 2, 0, 'H', 'e', 'l', 'l', 'o', 0, 6, 1, 14, 1},         // cover, message, ...
      {13, 1, 0x30, 0x04, 0, 0, 8, 1, 0, 'a', '@', 'b', '.', 'c', 0},   // start time, mail
  };
  // Starts the count again, so the sessions are named calls-0 to calls-4.
  number = 0;
  for (const auto& seed : sessions) {
    WriteSeed(output / "setter_exports", "calls-" + std::to_string(number++), seed);
  }
  return 0;
}
