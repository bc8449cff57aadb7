// The media-type database's cache file "mediatype_information.dat": a database over a damaged
// file answers as one over the archive when it rebuilds it, and a second database answers as
// the first.
#include <memory>

#include "capabilities/media_type_db.h"
#include "fuzz_input.h"
#include "sample_metadata.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

Answers Probe(const std::vector<WString>& names) {
  SampleDriver& sample = Sample();
  const std::unique_ptr<MediaTypeDB> db(
      MediaTypeDB::Create(sample.module, &sample.lock, sample.printer.get(), false));
  FUZZ_ASSERT(db);
  Answers answers;
  for (const WString& name : names) {
    answers.push_back(Answer(db->GetJobCmd(name.c_str())));
    answers.push_back(Answer(db->GetPdlCmd(name.c_str())));
    DWORD first = 0, second = 0;
    const bool found = db->GetLogId(name.c_str(), &first, &second);
    answers.push_back(Answer(found, first));
    answers.push_back(Answer(found, second));
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckNamedCacheInput(
      kMediaTypeCache, data, size,
      [] { return MemberNames(SampleDocument(kMediaTypeFolder, kMediaTypeDocument), "common"); },
      Probe);
  return 0;
}
