#include "api/line_types.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace faxapi {
namespace {

struct LineTypeCode {
  std::int32_t code;
  std::u16string_view name;
};

// There is no code 0 and no code 3.
constexpr LineTypeCode kLineTypes[] = {
    {1, u"g3"},
    {2, u"g4"},
    {4, u"g3_2"},
    {5, u"g3_3"},
    {6, u"g3in"},
    {7, u"g3out"},
    {8, u"isdn_g3"},
    {9, u"internal"},
    {10, u"mail"},
    {11, u"h323"},
    {12, u"sip"},
    {13, u"machine_fax"},
    {14, u"machine_mail"},
    {15, u"machine_ipfax"},
    {16, u"smtp_direct"},
    {17, u"cloudfax"},
};

}  // namespace

bool LineTypeName(std::int32_t code, std::u16string& name) {
  const auto* found =
      std::find_if(std::begin(kLineTypes), std::end(kLineTypes),
                   [code](const LineTypeCode& entry) { return entry.code == code; });
  if (found != std::end(kLineTypes)) name = found->name;
  return !name.empty();
}

}  // namespace faxapi
