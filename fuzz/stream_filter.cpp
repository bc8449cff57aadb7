// The job-code stream filter, from its cache file "stream_filter.dat" or from a
// "stream_filter.json" document filled in and saved as that file: the job-code blob built over
// it holds exactly the items whose stream is "jobcode" and that have a value, with their values.
#include <algorithm>
#include <map>
#include <memory>

#include "core/compression.h"
#include "core/wide_text.h"
#include "fuzz_input.h"
#include "sample_metadata.h"
#include "storage/job_code_blob.h"
#include "storage/settings_items.h"
#include "storage/string_hash.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kCache[] = WT("stream_filter.dat");

struct Items final : SettingsItemsIF {
  std::vector<WString> ItemNames() override { return names; }
  bool CurrentValue(const WString& name, WString& value) override {
    const auto found = values.find(name);
    if (found == values.end()) return false;
    value = found->second;
    return true;
  }
  std::vector<WString> names;
  std::map<WString, WString> values;
};

CacheFileRef Reference() {
  return CacheFileRef(kCache, &Sample().lock, Sample().module, Sample().printer.get());
}

// The filter as the archive's document gives it.
const StringHash& ArchiveFilter() {
  static const StringHash* filter = [] {
    auto* made = new StringHash(true);
    const Json::Value* document = SampleDocument(WT("metadata/config/"), WT("stream_filter.json"));
    FUZZ_ASSERT(document && Serialize::FillStreamFilter(*document, *made));
    return made;
  }();
  return *filter;
}

bool PlainName(const WString& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](WCHAR unit) {
    return (unit >= WT('a') && unit <= WT('z')) || (unit >= WT('A') && unit <= WT('Z')) ||
           (unit >= WT('0') && unit <= WT('9')) || unit == WT('_') || unit == WT('-');
  });
}

bool HasSurrogates(const WString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](WCHAR unit) { return unit >= 0xD800 && unit <= 0xDFFF; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SampleDriver& sample = Sample();
  const StringHash& archive_filter = ArchiveFilter();
  FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();

  // The items: names of the archive's filter or of the input, some with a value.
  std::vector<WString> known;
  for (auto it = archive_filter.Begin(); it != archive_filter.End(); ++it) known.push_back(it.key());
  Items items;
  for (int count = input.Byte() % 8; count > 0; --count) {
    const std::uint8_t choice = input.Byte();
    WString name = choice < 0xC0 ? known[choice % known.size()] : input.Text(16);
    name = name.substr(0, name.find(WT('\0')));
    const WString value = input.Text(24);
    if (std::find(items.names.begin(), items.names.end(), name) != items.names.end()) continue;
    items.names.push_back(name);
    if (choice & 1) items.values[name] = value.substr(0, value.find(WT('\0')));
  }
  const Bytes payload = input.Rest();

  StringHash expected(false);
  if (flags & 2) {
    // A document: filled in, saved as the cache file, loaded from there by the builder.
    Json::Value document;
    if (!ParseJson(payload, document)) return 0;
    StringHash filled(true);
    if (!Serialize::FillStreamFilter(document, filled)) return 0;
    if (!StringHash::SaveCache(Reference(), &filled, 8192, sample.archive_time, false, WT(""))) {
      return 0;  // a text too long for the file
    }
    for (auto it = filled.Begin(); it != filled.End(); ++it) expected.Insert(it.key(), it.value());
  } else {
    WriteCommonFile(kCache, CacheContent(payload, flags & 1));
    if (!StringHash::LoadCache(Reference(), &expected, sample.archive_time, WT(""))) {
      for (auto it = archive_filter.Begin(); it != archive_filter.End(); ++it) {
        expected.Insert(it.key(), it.value());
      }
    }
  }

  const auto serialize = Serialize::Create(sample.module, &sample.lock, sample.printer.get(), &items);
  FUZZ_ASSERT(serialize);
  std::vector<WString> selected;
  for (const WString& name : items.names) {
    const WCHAR* stream = expected.Find(name.c_str());
    if (stream && WString(stream) == WT("jobcode")) selected.push_back(name);
  }
  const Bytes untouched{1, 2, 3};
  Bytes blob = untouched;
  const bool built = serialize->BuildJobCodeBlob(blob);
  // A value that is no valid UTF-16 has no UTF-8 form: the blob may then fail as a whole.
  const bool unconvertible = std::any_of(selected.begin(), selected.end(), [&](const WString& name) {
    const auto value = items.values.find(name);
    return value != items.values.end() && HasSurrogates(value->second);
  });
  FUZZ_ASSERT(built == !selected.empty() || (unconvertible && !built));
  if (!built) {
    FUZZ_ASSERT(blob == untouched);
    return 0;
  }
  Bytes text;
  FUZZ_ASSERT(DecompressData(blob.data(), blob.size(), &text));
  if (!std::all_of(selected.begin(), selected.end(), PlainName)) return 0;  // names go unescaped
  Json::Value object;
  FUZZ_ASSERT(ParseJson(text, object) && object.isObject());
  std::size_t members = 0;
  for (const WString& name : selected) {
    const auto value = items.values.find(name);
    if (value == items.values.end()) {
      FUZZ_ASSERT(!object.isMember(WideToUtf8(name)));
      continue;
    }
    ++members;
    const Json::Value& member = object[WideToUtf8(name)];
    FUZZ_ASSERT(member.isString());
    if (!HasSurrogates(value->second)) FUZZ_ASSERT(member.asString() == WideToUtf8(value->second));
  }
  FUZZ_ASSERT(object.size() == members);
  return 0;
}
