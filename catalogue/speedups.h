// The switches of the speed-ups that catalogue/ reads (see platform/switches.h).
#ifndef TUNEX_CATALOGUE_SPEEDUPS_H_
#define TUNEX_CATALOGUE_SPEEDUPS_H_

#include "platform/switches.h"

namespace tunex {

// Deletions reuse the grouping of records by parent while no record has
// taken a new parent, instead of grouping all records at every call.
constexpr platform::Speedup kKeptChildren = 1u << 1;
// A track of a batch takes the category records of the track before it
// where it has the same values, without looking them up.
constexpr platform::Speedup kBatchCategories = 1u << 9;
// An addition of a batch works out the lookup keys of the next record's
// name and changed category values and starts fetching their buckets, and
// the host's record after that, while it runs.
constexpr platform::Speedup kKeyLookahead = 1u << 12;
// A path of a batch is walked on from the folders the path before it went
// through, as far as the two share their first components.
constexpr platform::Speedup kFolderTrail = 1u << 13;

}  // namespace tunex

#endif  // TUNEX_CATALOGUE_SPEEDUPS_H_
