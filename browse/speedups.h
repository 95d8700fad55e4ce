// The switches of the speed-ups that browse/ reads (see platform/switches.h).
#ifndef TUNEX_BROWSE_SPEEDUPS_H_
#define TUNEX_BROWSE_SPEEDUPS_H_

#include "platform/switches.h"

namespace tunex {

// Views find their run through an index of each list's runs, and rows
// copy only the fields a page returns.
constexpr platform::Speedup kIndexedViews = 1u << 2;

}  // namespace tunex

#endif  // TUNEX_BROWSE_SPEEDUPS_H_
