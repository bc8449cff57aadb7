// A paper-size table's cache file ("paper\" table ".dat"): a table over a damaged file answers
// as one over the archive when it rebuilds it, and a second table answers as the first.
#include <memory>

#include "capabilities/paper_size.h"
#include "fuzz_input.h"
#include "sample_metadata.h"

namespace {

using namespace faxapi;
using namespace faxapi::fuzz;

constexpr WCHAR kTable[] = WT("papersize_table");
constexpr WCHAR kCache[] = WT("paper\\papersize_table.dat");

Answers Probe(const std::vector<WString>& names) {
  SampleDriver& sample = Sample();
  const std::unique_ptr<PaperSize> table(
      PaperSize::Create(kTable, &sample.lock, sample.printer.get(), sample.module));
  FUZZ_ASSERT(table);
  // Every unit code, the pixel units at resolutions that the sample has and has not.
  const struct {
    std::int32_t unit;
    std::int16_t horizontal, vertical;
  } units[] = {{0, 0, 0},    {1, 0, 0},     {2, 0, 0},     {3, 300, -1},
               {3, 600, -1}, {3, 300, 600}, {3, 200, 100}, {4, 0, 0}};
  Answers answers;
  for (const WString& name : names) {
    for (const auto& u : units) {
      const auto row = table->FindStandardRow(name.c_str(), u.unit, u.horizontal, u.vertical);
      for (const std::int32_t value :
           {row ? row->width : 0, row ? row->height : 0, row ? row->offset_x : 0,
            row ? row->offset_y : 0, row ? row->page_width : 0, row ? row->page_height : 0}) {
        answers.push_back(Answer(row.has_value(), value));
      }
      const auto custom = table->FindCustomEntry(name.c_str(), u.unit, u.horizontal, u.vertical);
      answers.push_back(Answer(custom ? custom->width : WT("(none)")));
      answers.push_back(Answer(custom ? custom->height : WT("(none)")));
      answers.push_back(Answer(custom.has_value(), custom ? custom->offset_x : 0));
      answers.push_back(Answer(custom.has_value(), custom ? custom->offset_y : 0));
    }
  }
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckNamedCacheInput(
      kCache, data, size, [] { return SamplePaperNames(WT("papersize_table.json")); }, Probe);
  return 0;
}
