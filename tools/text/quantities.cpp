/*
 * Formats the catalogue's counts of seconds and milliseconds as text.
 */
#include "text/quantities.h"

#include <cstdio>
#include <ctime>

namespace tunex::tool {

std::string iso_time(uint32_t seconds) {
  const std::time_t time = seconds;
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string minutes_seconds(uint32_t ms) {
  // The sum is 64 bits wide so that rounding cannot wrap; 59500 ms gives "1:00".
  const uint32_t seconds = static_cast<uint32_t>((uint64_t{ms} + 500) / 1000);
  char text[16];
  std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

}  // namespace tunex::tool
