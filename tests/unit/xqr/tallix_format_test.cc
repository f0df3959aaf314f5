/*
 * Checks how format_tallix turns a count and a total into text: a percentage with dp decimals, or
 * the bare count when dp is -1.
 */
#include "xqr/tallix.h"

#include <gtest/gtest.h>

TEST(FormatTallix, CountsAndPercentages) {
  struct {
    // Rounding must not hide a partial result: 1 of 100000 is 0.001% but shows as 0.01%.
    int64_t top, bottom;
    int dp;
    const char *expect;
  } cases[] = {
      {1, 3, 2, "33.33%"},     {2, 3, 2, "66.67%"},       {1, 100000, 2, "0.01%"},
      {99999, 100000, 2, "99.99%"}, {0, 0, 2, "0.00%"},  {5, 5, 2, "100.00%"},
      {1, 1000, 0, "1%"},      {199, 200, 0, "99%"},      {2, 3, 0, "67%"},
      {0, 7, 0, "0%"},         {7, 7, 0, "100%"},         {1, 1000000, 0, "1%"},
      // More than the whole is never shown as complete.
      {3, 2, 0, "99%"},        {-5, 10, 0, "1%"},         {1, 8, 1, "12.5%"},
      {42, 0, -1, "42"},       {-3, 0, -1, "-3"},
      {INT64_MIN, 0, -1, "-9223372036854775808"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(tallix::format_tallix(c.top, c.bottom, c.dp), c.expect)
        << c.top << " of " << c.bottom << " at " << c.dp;
}
