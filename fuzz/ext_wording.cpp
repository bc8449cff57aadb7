// The extended-wording blob and its identifier in the printer's data: whatever they hold, the
// stored wording of a language is the blob's member when the blob names the model; the stored
// version is the identifier's when it names the model; a rebuild from the local package copy
// that is done again writes nothing new, and a stored copy that a rebuild keeps is current.
#include <memory>

#include "capabilities/ext_lang_storage.h"
#include "core/compression.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "fuzz_input.h"
#include "sample_metadata.h"
#include "storage/json_helper.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kIdValue[] = WT("ExtModelWordingID");
constexpr WCHAR kBlobValue[] = WT("ExtModelWording");

struct Stored {
  WString id;
  Bytes blob;
  bool operator==(const Stored&) const = default;
};

RegistryAccess& Store() {
  static RegistryAccess store(Sample().printer.get(), &Sample().lock, kPrinterDriverDataKey);
  return store;
}

Stored ReadStored() {
  Stored stored;
  Store().GetString(kIdValue, stored.id, kUiScope);
  Store().GetBinary(kBlobValue, stored.blob, kUiScope);
  return stored;
}

// The storage over a local copy of a package with the sample model's English wording.
ExtLangStorage& Storage() {
  static ExtLangStorage* storage = [] {
    SampleDriver& sample = Sample();
    ExtLangStorage* made = ExtLangStorage::Create(sample.module, &sample.lock, sample.printer.get());
    FUZZ_ASSERT(made);
    WriteSampleWordingPackage(made->GetDefaultPackagePath());
    FUZZ_ASSERT(made->CheckPackage(nullptr));
    return made;
  }();
  return *storage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExtLangStorage& storage = Storage();
  FuzzInput input(data, size);
  // Texts end at a NUL, as the library takes them.
  const auto read_text = [&input](std::size_t units) {
    const WString read = input.Text(units);
    return read.substr(0, read.find(WT('\0')));
  };
  const WString model = read_text(32);
  const WString language = read_text(16);
  const Stored given{read_text(64), input.Rest()};
  FUZZ_ASSERT(Store().SetString(kIdValue, given.id, kUiScope));
  if (given.blob.empty()) {
    Store().DeleteValue(kBlobValue, kUiScope);
  } else {
    FUZZ_ASSERT(Store().SetBinaryBuffer(kBlobValue, given.blob, kUiScope));
  }

  // The wording of a language: the blob's member of that name, when the blob names the model.
  Json::Value wording;
  const bool found = storage.GetModelWording(model.c_str(), language.c_str(), wording);
  Bytes text;
  std::unique_ptr<JsonHelper> document;
  if (given.blob.size() > 4 && DecompressData(given.blob.data(), given.blob.size(), &text) &&
      !text.empty()) {
    document = JsonHelper::CreateFromBytes(text, WT("wording"));
  }
  const Json::Value* member =
      document ? JsonFindMember(document->document, ToLowerAscii(language)) : nullptr;
  const Json::Value* name = document ? JsonFindMember(document->document, WT("model_name")) : nullptr;
  const bool names_model = name && name->isString() &&
                           name->asString() == WideToUtf8(ExtLangStorage::ModelKey(model));
  FUZZ_ASSERT(found == (member && names_model));
  if (found) FUZZ_ASSERT(wording == *member);

  // The version: the identifier's text before its first "@" when the rest is the model's name.
  const std::size_t at = given.id.find(WT('@'));
  const bool own = at != WString::npos &&
                   given.id.substr(at + 1) == ExtLangStorage::LowerModelName(model);
  FUZZ_ASSERT(storage.GetStoredVersion(model.c_str()) ==
              (own ? given.id.substr(0, at) : WString()));

  // A rebuild keeps a current copy or writes one; done again, it writes nothing new.
  const bool rebuilt = storage.Rebuild(model.c_str());
  const Stored after = ReadStored();
  if (after == given && rebuilt && !(own && names_model)) {
    // Not current, so it was written anew: as a rebuild over nothing writes it.
    Store().DeleteValue(kBlobValue, kUiScope);
    FUZZ_ASSERT(storage.Rebuild(model.c_str()));
    FUZZ_ASSERT(ReadStored() == after);
  }
  FUZZ_ASSERT(storage.Rebuild(model.c_str()) == rebuilt);
  FUZZ_ASSERT(ReadStored() == after);
  return 0;
}
