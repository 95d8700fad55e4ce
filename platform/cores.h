// The cores the process may run on: those of its affinity mask where the
// platform tells them (a process held to two cores of a larger machine
// gains nothing from more threads), else as many as the machine has.
#ifndef TUNEX_PLATFORM_CORES_H_
#define TUNEX_PLATFORM_CORES_H_

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tunex::platform {

// At least 1.
inline unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace tunex::platform

#endif  // TUNEX_PLATFORM_CORES_H_
