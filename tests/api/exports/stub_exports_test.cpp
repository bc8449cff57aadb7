// The exports kept for older clients, and the interface status.
#include <faxapi.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks that five exports answer a fixed null or -1 after IfxInitialize, and that IfxAPIStatus
// fills both of its outputs or neither.
TEST(StubExports, AnswerMinusOneAndOpenNothing) {
  IfxInitialize();
  EXPECT_EQ(IfxOpen(), nullptr);
  EXPECT_EQ(IfxCompress(), -1);
  EXPECT_EQ(IfxGetSendResult(), -1);
  EXPECT_EQ(IfxHowToSend(), -1);
  EXPECT_EQ(IfxResolution(), -1);
}

TEST(APIStatus, WritesThreeAndZero) {
  std::int16_t first = 7, second = 7;
  IfxAPIStatus(&first, &second);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 0);
}

TEST(APIStatus, WritesNothingWhenAPointerIsMissing) {
  std::int16_t value = 7;
  // The 7 must survive: one missing pointer also stops the write through the other.
  IfxAPIStatus(&value, nullptr);
  EXPECT_EQ(value, 7);
  IfxAPIStatus(nullptr, &value);
  EXPECT_EQ(value, 7);
  IfxAPIStatus(nullptr, nullptr);
}

}  // namespace
