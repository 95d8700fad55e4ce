// Recomputing the derived index lists from the detail and attribute records,
// each ordered by its flags with a comb sort. The order the sort leaves
// among equal keys is part of the index file.
#ifndef TUNEX_INDEX_REBUILD_H_
#define TUNEX_INDEX_REBUILD_H_

#include <cstdint>

#include "index/index_entry.h"
#include "slots/slots.h"

namespace tunex {

// Every list but the playlist, bookmark, recycle and membership lists.
// 0, or TUNEX_E_NO_MEMORY when memory runs out; the list being rebuilt is then left empty.
int rebuild_all_lists(DbSlot& slot);

// The lists of `kind` whose flags share a bit with `mask`, membership lists
// excepted. 0 or TUNEX_E_NO_MEMORY. Marks the index file dirty even when
// nothing matches, unless the file holds every byte the image would write.
int rebuild_lists_of_kind(DbSlot& slot, uint16_t kind, uint16_t mask);

// The threads a rebuild builds its lists on, the calling one included: at
// most `count`, 0 for as many as the process may use cores. The lists come out
// the same whatever the count; tests compare them.
void set_rebuild_threads(unsigned count);

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_H_
