/*
 * Sets up the sample driver once per process and checks that a damaged cache file never changes
 * what the library answers from one opening to the next. CheckNamedCacheInput first lets the
 * library build the file from the archive, then splits each input into flags, a probe name and
 * content. CheckCacheFile puts that content in place and queries twice. The file helpers depend on
 * Sample() for the common folder and the archive's time.
 */
#include "sample_metadata.h"

#include <json/reader.h>
#include <windows.h>

#include "capabilities/metadata_archive.h"
#include "core/wide_text.h"
#include "fuzz_machine.h"
#include "machine.h"
#include "storage/local_storage_read_only.h"
#include "storage/serial_buffer.h"
#include "support/sample_driver.h"
#include "support/test_archive.h"

namespace faxapi::fuzz {

SampleDriver& Sample() {
  // Runs once, and its order matters: the machine before the driver, the module and printer before
  // the archive and folder. Nothing called in here may call Sample() again, because re-entering a
  // static's initialisation is undefined.
  static SampleDriver* sample = [] {
    Machine();
    faxapi::testing::InstallSampleDriver();
    auto* made = new SampleDriver;  // lives as long as the process, as the machine does
    made->module = LoadLibraryExW(faxapi::testing::kSampleConfigModule, nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
    FUZZ_ASSERT(made->module);
    made->printer.reset(PrinterHandle::Create(WT("TOLVA FAX")));
    FUZZ_ASSERT(made->printer);
    const auto archive = OpenMetadataArchive(made->module, &made->lock, made->printer.get());
    FUZZ_ASSERT(archive);
    made->archive_time = archive->GetArchiveTime();
    made->common_folder = DriverCommonFolder(made->printer.get());
    FUZZ_ASSERT(!made->common_folder.empty());
    return made;
  }();
  return *sample;
}

const Json::Value* SampleDocument(const WString& folder, const WString& name) {
  // Opened on the first call and kept for the process; callers do not own the document they get.
  static const auto archive =
      OpenMetadataArchive(Sample().module, &Sample().lock, Sample().printer.get());
  return archive ? archive->GetDocument(folder, name) : nullptr;
}

bool ParseJson(const Bytes& text, Json::Value& out) {
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  const auto* begin = reinterpret_cast<const char*>(text.data());
  // JsonCpp throws on nesting beyond its limit instead of returning false, so both kinds of
  // failure are turned into false here.
  try {
    return reader->parse(begin, begin + text.size(), &out, nullptr);
  } catch (const Json::Exception&) {
    return false;
  }
}

std::vector<WString> MemberNames(const Json::Value* document, const char* member) {
  std::vector<WString> names;
  if (!document || !document->isObject()) return names;
  // An empty member name selects the document itself. A missing member reads as null, fails the
  // next test and gives no names.
  const Json::Value& object = *member ? (*document)[member] : *document;
  if (!object.isObject()) return names;
  for (const std::string& name : object.getMemberNames()) names.push_back(Utf8ToWide(name));
  return names;
}

Bytes ReadCommonFile(const WString& relative) {
  Bytes bytes;
  LockedReadFile(Sample().common_folder + relative, bytes);
  return bytes;
}

void WriteCommonFile(const WString& relative, const Bytes& bytes) {
  const WString path = Sample().common_folder + relative;
  FUZZ_ASSERT(LockedWriteFile(path, bytes));
  // The file gets the archive's time, so its date stays the same for each input and only the
  // content varies.
  FUZZ_ASSERT(LockedSetFileStamp(path, Sample().archive_time));
}

void RemoveCommonFile(const WString& relative) {
  LockedDeleteFile(Sample().common_folder + relative);
}

Bytes CacheContent(Bytes payload, bool framed) {
  if (!framed) return payload;
  const std::uint32_t checksum = SerialChecksum(payload.data(), payload.size());
  // Appends the checksum low byte first: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
  return payload;
}

// Members are initialised in the order of their declaration, so flags, probe and content must be
// declared in that order: each takes its part of the input, and content needs flags.
CacheInput::CacheInput(FuzzInput& input)
    : flags(input.Byte()), probe(input.Text(64)), content(CacheContent(input.Rest(), flags & 1)) {}

// The reverse of CacheInput. The probe must be ASCII, as each char becomes a unit with a zero high
// byte.
Bytes CacheSeed(const Bytes& cache, const std::string& probe, std::uint8_t flags) {
  const bool framed = flags & 1;
  Bytes seed{flags};
  for (const char c : probe) {
    seed.push_back(static_cast<std::uint8_t>(c));
    seed.push_back(0);
  }
  seed.push_back(0xFF);
  seed.push_back(0xFF);
  // A framed seed drops the old checksum, which CacheContent appends anew: 100 bytes of cache
  // become 96. A cache shorter than four bytes is copied whole.
  seed.insert(seed.end(), cache.begin(), cache.end() - (framed && cache.size() >= 4 ? 4 : 0));
  return seed;
}

void WriteSampleWordingPackage(const WString& path) {
  const Json::Value* english =
      SampleDocument(WT("metadata/wording/TOLVA FX-3000/"), WT("english.json"));
  const auto file = winapi_internal::MapPath(path);
  FUZZ_ASSERT(english && file);
  faxapi::testing::WriteTestArchive(
      *file, {faxapi::testing::ArchiveFile("wording/tolva fx-3000/english.json",
                                           english->toStyledString()),
              faxapi::testing::ArchiveFile("wording/tolva fx-3000/info.json",
                                           R"({"release_version": "2.1"})")});
}

// Null gets a text of its own so that it does not compare equal to an empty answer.
WString Answer(const WCHAR* text) { return text ? WString(text) : WString(WT("(null)")); }

// The number is ignored when nothing was found, so a value left behind by a failed lookup cannot
// make answers differ.
WString Answer(bool found, std::int64_t number) {
  if (!found) return WT("(none)");
  WString text;
  for (const char c : std::to_string(number)) text.push_back(static_cast<WCHAR>(c));
  return text;
}

// Each call of answer must open a new database; one kept open might not read the file again.
void CheckCacheFile(const WString& relative, const Bytes& content, const Bytes& built,
                    const std::function<Answers()>& answer) {
  WriteCommonFile(relative, content);
  const Answers first = answer();
  const Bytes after = ReadCommonFile(relative);
  FUZZ_ASSERT(after == content || after == built);
  // Over content again, or over the built file: the answers of a database over the archive.
  FUZZ_ASSERT(answer() == first);
}

// Deleting the file first forces a rebuild from the archive. The answers are dropped, as only the
// file left behind matters.
Bytes BuiltCacheFile(const WString& relative, const std::function<Answers()>& answer) {
  RemoveCommonFile(relative);
  answer();
  Bytes built = ReadCommonFile(relative);
  FUZZ_ASSERT(!built.empty());
  return built;
}

void CheckNamedCacheInput(const WString& relative, const std::uint8_t* data, std::size_t size,
                          const std::function<std::vector<WString>()>& sample_names,
                          const std::function<Answers(const std::vector<WString>&)>& probe) {
  // Built on the first call and kept for all later ones, whatever their arguments, so a process
  // must use this function for a single cache file.
  static const Bytes built = BuiltCacheFile(relative, [&] { return probe(sample_names()); });
  FuzzInput bytes(data, size);
  const CacheInput input(bytes);
  std::vector<WString> names = sample_names();
  names.push_back(input.probe);
  CheckCacheFile(relative, input.content, built, [&] { return probe(names); });
}

// Standard papers come first, then custom ones; a missing document gives an empty list.
std::vector<WString> SamplePaperNames(const WString& document) {
  const Json::Value* paper = SampleDocument(WT("metadata/paper/"), document);
  std::vector<WString> names = MemberNames(paper, "standard_papers");
  for (const WString& name : MemberNames(paper, "custom_papers")) names.push_back(name);
  return names;
}

}  // namespace faxapi::fuzz
