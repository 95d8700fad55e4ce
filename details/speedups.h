// The switches of the speed-ups that details/ reads (see platform/switches.h).
#ifndef TUNEX_DETAILS_SPEEDUPS_H_
#define TUNEX_DETAILS_SPEEDUPS_H_

#include "platform/switches.h"

namespace tunex {

// A detail record handed out for a new item is entered in the name index
// under the key it is about to take only, instead of also under the key of
// its zeroed bytes, which no lookup asks for.
constexpr platform::Speedup kOneKeyPerNewRecord = 1u << 30;

// An update leaves a name index of the detail records beside the tables,
// and path lookups before the records are read take their items from it,
// confirmed record by record, instead of passing over the detail file.
constexpr platform::Speedup kNameFile = 1u << 25;

}  // namespace tunex

#endif  // TUNEX_DETAILS_SPEEDUPS_H_
