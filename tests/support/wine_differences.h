// Where Wine answers otherwise than Windows documents, a test marks the check as Wine's own
// conformance tests mark theirs (todo_wine): elsewhere the documented answer is expected, under
// Wine it is expected not to come, so that the mark shows once Wine answers as Windows does.
#pragma once

#include <gtest/gtest.h>

#include "support/test_machine.h"

#define FAXAPI_EXPECT_EQ_TODO_WINE(actual, expected, reason)        \
  do {                                                               \
    if (::faxapi::testing::OnWine()) {                               \
      EXPECT_NE(actual, expected) << "Wine answers as Windows now: " \
                                  << (reason);                       \
    } else {                                                         \
      EXPECT_EQ(actual, expected);                                   \
    }                                                                \
  } while (0)
