// The wording store's cache files: the exact and wildcard tables of a model and language and
// the model's memo of wildcard resolutions. One of them damaged, a store answers; a second
// store made after the first is gone (which wrote again what it had built or resolved) answers
// the same.
#include <memory>

#include "capabilities/dummy_capsdb.h"
#include "capabilities/lang_db.h"
#include "fuzz_input.h"
#include "sample_metadata.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kModel[] = WT("TOLVA FX-3000");
const WString kFiles[] = {WT("wording\\TOLVA FX-3000\\english\\wordings.dat"),
                          WT("wording\\TOLVA FX-3000\\english\\wordings_wc.dat"),
                          WT("wording\\TOLVA FX-3000\\index.dat")};

Answers Probe(const std::vector<WString>& keys) {
  SampleDriver& sample = Sample();
  const std::unique_ptr<DummyCapsDB> caps_db(DummyCapsDB::Create(kModel));
  FUZZ_ASSERT(caps_db);
  const std::unique_ptr<LangDB> store(
      LangDB::Create(sample.module, &sample.lock, sample.printer.get(), caps_db.get()));
  FUZZ_ASSERT(store);
  Answers answers{Answer(store->GetLanguage()), Answer(store->GetFallbackLanguage())};
  for (const WString& key : keys) {
    for (const INT flags : {0, kWordingRaw, kWordingExactOnly}) {
      answers.push_back(Answer(store->GetWording(key.c_str(), flags)));
    }
    answers.push_back(Answer(store->GetWordingWithPrefix(WT("fax"), key.c_str(), 0)));
  }
  return answers;
}

// The keys of the sample's documents, and keys that only their patterns cover.
std::vector<WString> SampleKeys() {
  std::vector<WString> keys =
      MemberNames(SampleDocument(WT("metadata/wording/common/"), WT("english.json")));
  for (const WString& key :
       MemberNames(SampleDocument(WT("metadata/wording/TOLVA FX-3000/"), WT("english.json")))) {
    keys.push_back(key);
  }
  keys.insert(keys.end(), {WT("enablelinetype_g3"), WT("coverletter_to"), WT("unknown")});
  return keys;
}

struct Built {
  Built() {
    for (const WString& file : kFiles) RemoveCommonFile(file);
    Probe(SampleKeys());
    for (const WString& file : kFiles) files.push_back(ReadCommonFile(file));
    FUZZ_ASSERT(!files[0].empty() && !files[1].empty() && !files[2].empty());
  }
  std::vector<Bytes> files;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Built built;
  FuzzInput bytes(data, size);
  const CacheInput input(bytes);
  for (std::size_t i = 0; i < std::size(kFiles); ++i) WriteCommonFile(kFiles[i], built.files[i]);
  WriteCommonFile(kFiles[(input.flags >> 1) % std::size(kFiles)], input.content);
  std::vector<WString> keys = SampleKeys();
  keys.push_back(input.probe);
  const Answers first = Probe(keys);
  FUZZ_ASSERT(Probe(keys) == first);
  return 0;
}
