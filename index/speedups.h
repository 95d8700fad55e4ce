// The switches of the speed-ups that index/ reads (see platform/switches.h).
#ifndef TUNEX_INDEX_SPEEDUPS_H_
#define TUNEX_INDEX_SPEEDUPS_H_

#include "platform/switches.h"

namespace tunex {

// Entries of deleted and refreshed items leave the derived index lists
// when a list is next read, once per list, instead of at every call.
constexpr platform::Speedup kDeferredRemovals = 1u << 0;
// A list losing the entries of deleted and refreshed items looks at the
// stamps of only those records marked since every list was last brought
// up to date, and moves only the entries after the first that goes.
constexpr platform::Speedup kPendingMarks = 1u << 21;
// The rebuild builds independent lists on worker threads.
constexpr platform::Speedup kRebuildThreads = 1u << 3;
// The rebuild sorts the coarse order shared by the lists of one group
// family once.
constexpr platform::Speedup kSharedCoarseOrder = 1u << 4;
// The lists of a group family after the first are sorted by tasks of
// their own once the first has given them their coarse order.
constexpr platform::Speedup kFamilyTasks = 1u << 7;
// A long run is sorted by name on the ranks of its names, which a quicker
// sort finds and which compare as the names do.
constexpr platform::Speedup kNameRanks = 1u << 8;
// The rebuild reads the keys of the detail records once for all its
// lists, names as their ranks, instead of each list reading its keys from
// the records.
constexpr platform::Speedup kDetailKeys = 1u << 10;
// Comb sorts on word keys make a few steps of a pass at once, on an array
// of the keys and one of their positions.
constexpr platform::Speedup kWordPasses = 1u << 11;
// A rebuilt list whose entries are those the index file holds already
// leaves the file alone: the index is written only when some list, a
// descriptor or the header differs from the file's.
constexpr platform::Speedup kUnchangedListsKept = 1u << 22;
// The rebuild keeps a list of detail records that is still the sort of the
// records as they stand, instead of sorting them again.
constexpr platform::Speedup kSortedListsKept = 1u << 23;

}  // namespace tunex

#endif  // TUNEX_INDEX_SPEEDUPS_H_
