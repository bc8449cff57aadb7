#include <gtest/gtest.h>
#include <json/value.h>
#include <windows.h>

#include <vector>

#include "support/scoped_machine.h"

namespace {

using faxapi::testing::ScopedMachine;

TEST(MessageBox, IsLoggedAndAnsweredWithoutWaiting) {
  ScopedMachine machine;
  EXPECT_EQ(MessageBoxW(nullptr, u"path\n\nLine 1 \u00e9", u"JSON Syntax Error",
                        MB_TOPMOST | MB_ICONWARNING),
            IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
  const std::vector<Json::Value> boxes = faxapi::testing::MessageBoxes(machine);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["text"].asString(), "path\n\nLine 1 \xC3\xA9");
  EXPECT_EQ(boxes[0]["caption"].asString(), "JSON Syntax Error");
  EXPECT_EQ(boxes[0]["type"].asUInt(), 0x40030u);
  EXPECT_EQ(boxes[0]["owner"].asUInt64(), 0u);
  EXPECT_EQ(boxes[1]["text"].asString(), "");
  EXPECT_EQ(boxes[1]["caption"].asString(), "Error");
}

}  // namespace
