/*
 * Keeps one process-wide mask, replaced whole by set_speedups and read by each speedup_on call.
 */
#include "platform/switches.h"

namespace tunex::platform {
namespace {

uint32_t enabled = kAllSpeedups;

}  // namespace

void set_speedups(uint32_t mask) {
  enabled = mask;
}

uint32_t speedups() {
  return enabled;
}

}  // namespace tunex::platform
