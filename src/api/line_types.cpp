/*
 * Looks up the name of a numeric line type in a constant table, by a search rather than by index
 * because the codes have gaps.
 */
#include "api/line_types.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace faxapi {
namespace {

struct LineTypeCode {
  std::int32_t code;
  WStringView name;
};

// There is no code 0 and no code 3.
constexpr LineTypeCode kLineTypes[] = {
    {1, WT("g3")},
    {2, WT("g4")},
    {4, WT("g3_2")},
    {5, WT("g3_3")},
    {6, WT("g3in")},
    {7, WT("g3out")},
    {8, WT("isdn_g3")},
    {9, WT("internal")},
    {10, WT("mail")},
    {11, WT("h323")},
    {12, WT("sip")},
    {13, WT("machine_fax")},
    {14, WT("machine_mail")},
    {15, WT("machine_ipfax")},
    {16, WT("smtp_direct")},
    {17, WT("cloudfax")},
};

}  // namespace

bool LineTypeName(std::int32_t code, WString& name) {
  const auto* found =
      std::find_if(std::begin(kLineTypes), std::end(kLineTypes),
                   [code](const LineTypeCode& entry) { return entry.code == code; });
  // Code 12 gives "sip". Code 3 is not found, so an empty name stays empty and the answer is
  // false.
  if (found != std::end(kLineTypes)) name = found->name;
  return !name.empty();
}

}  // namespace faxapi
