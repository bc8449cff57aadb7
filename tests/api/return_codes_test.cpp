#include "api/return_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/fax_api_error.h"

namespace faxapi {
namespace {

TEST(ReturnCodes, EveryErrorOfEveryExport) {
  const struct {
    std::vector<int> apis;
    std::map<int, int> by_error_code;
    int rest;
  } rows[] = {
      {{0, 1, 3, 4, 22, 23, 26, 27}, {{0, 2}, {2, 1}, {3, 2}}, -1},
      {{2}, {{0, 2}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 2}, {7, 10}}, -2},
      {{17}, {{0, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 10}}, -2},
      {{5}, {{2, 1}, {7, 10}}, 12},
      {{6}, {{2, 1}, {7, 1}, {8, 11}}, 12},
      {{7, 10}, {{2, 1}}, 10},
      {{8}, {{2, 1}, {10, 20}}, -1},
      {{9}, {{2, 1}}, -1},
      {{11}, {{2, 1}, {8, 11}}, -1},
      {{12, 13, 14, 15, 16, 18, 19}, {{0, 2}, {2, 1}, {3, 2}}, -2},
      {{20, 21}, {{0, 2}, {2, 1}, {3, 2}, {11, -2}}, -1},
      {{24}, {{0, 2}, {3, 2}}, -1},
      {{-1, 25, 28}, {}, -1},
  };
  for (const auto& row : rows) {
    for (int api : row.apis) {
      for (int code = -1; code <= 20; ++code) {
        const int expected = row.by_error_code.contains(code) ? row.by_error_code.at(code) : row.rest;
        EXPECT_EQ(ToReturnCode(FaxAPIError(code).what(), static_cast<ApiNumber>(api)), expected)
            << "API " << api << ", error " << code;
      }
    }
  }
}

}  // namespace
}  // namespace faxapi
