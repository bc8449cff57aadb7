// The paper database's cache file "paper\paper.dat": a database over a damaged file answers as
// one over the archive when it rebuilds it, and a second database answers as the first.
#include <memory>

#include "capabilities/paper_db.h"
#include "fuzz_input.h"
#include "sample_metadata.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kCache[] = WT("paper\\paper.dat");

Answers Probe(const std::vector<WString>& names) {
  SampleDriver& sample = Sample();
  const std::unique_ptr<PaperDB> db(
      PaperDB::Create(sample.module, &sample.lock, sample.printer.get(), nullptr));
  FUZZ_ASSERT(db);
  Answers answers{Answer(db->GetFeature()), Answer(db->GetSelector())};
  for (const WString& name : names) {
    answers.push_back(Answer(db->GetJobCmd(name.c_str())));
    answers.push_back(Answer(db->GetLogStr(name.c_str())));
    std::int32_t number = 0;
    bool found = db->GetPdlCmd(name.c_str(), &number);
    answers.push_back(Answer(found, number));
    found = db->GetLogId(name.c_str(), &number);
    answers.push_back(Answer(found, number));
    for (std::int32_t unit = 0; unit < 4; ++unit) {
      PaperExtent size{};
      // The sample's table by its name: a default table name read from a damaged file may name
      // this very cache file ("paper"), which the table would then rebuild in its own form.
      found = db->GetPaperSize(&size, WT("papersize_table"), name.c_str(), unit, 200, -1);
      answers.push_back(Answer(found, size.width));
      answers.push_back(Answer(found, size.height));
    }
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckNamedCacheInput(
      kCache, data, size, [] { return SamplePaperNames(WT("paper.json")); }, Probe);
  return 0;
}
