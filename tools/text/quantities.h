// How the tool writes the times and lengths that the catalogue keeps as
// numbers, for people.
#ifndef TUNEX_TOOLS_TEXT_QUANTITIES_H_
#define TUNEX_TOOLS_TEXT_QUANTITIES_H_

#include <cstdint>
#include <string>

namespace tunex::tool {

// Seconds since 1970 as a UTC time in ISO 8601: "2027-01-01T10:34:33Z".
std::string iso_time(uint32_t seconds);

// Milliseconds as minutes and seconds, rounded to the second: "4:05",
// "75:00".
std::string minutes_seconds(uint32_t ms);

}  // namespace tunex::tool

#endif  // TUNEX_TOOLS_TEXT_QUANTITIES_H_
