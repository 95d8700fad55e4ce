// Switches that turn single speed-ups off. Each speed-up gives the results
// and the files the plain way gives, only sooner; with its switch off the
// plain way runs, so that tests can compare the two. All are on by default.
//
// This is the mechanism alone: each switch is one bit, named in a header of
// the floor that reads it (platform/file.h and platform/memory.h for this
// floor's, then storage/, index/, browse/ and catalogue/speedups.h). The bits keep
// their numbers, since tests pass masks by number, and no two switches share
// one (tests/platform/switches_test.cpp checks that across the floors).
#ifndef TUNEX_PLATFORM_SWITCHES_H_
#define TUNEX_PLATFORM_SWITCHES_H_

#include <cstdint>

namespace tunex::platform {

using Speedup = uint32_t;

// Every switch on: every bit, so that a switch added on any floor is on by
// default with no edit here.
constexpr uint32_t kAllSpeedups = ~uint32_t{0};

// Turns on exactly the speed-ups in `mask`.
void set_speedups(uint32_t mask);
uint32_t speedups();
inline bool speedup_on(Speedup which) {
  return (speedups() & which) != 0;
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_SWITCHES_H_
