/*
 * Checks how times and lengths are printed, up to the largest 32-bit value.
 */
#include "text/quantities.h"

#include <gtest/gtest.h>

namespace tunex::tool {
namespace {

TEST(QuantitiesTest, TimesInIso8601AndLengthsInMinutes) {
  EXPECT_EQ(iso_time(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(iso_time(951782400), "2000-02-29T00:00:00Z");
  EXPECT_EQ(iso_time(0xFFFFFFFFu), "2106-02-07T06:28:15Z");
  // Rounds to the nearest second, and minutes never turn into hours. Adding 500 to the last value
  // in 32 bits would wrap around.
  const std::pair<uint32_t, const char*> lengths[] = {
      {0, "0:00"},      {499, "0:00"},     {500, "0:01"},        {59'499, "0:59"},
      {59'500, "1:00"}, {245'000, "4:05"}, {4'500'000, "75:00"}, {0xFFFFFFFFu, "71582:47"},
  };
  for (const auto& [ms, text] : lengths) EXPECT_EQ(minutes_seconds(ms), text) << ms;
}

}  // namespace
}  // namespace tunex::tool
