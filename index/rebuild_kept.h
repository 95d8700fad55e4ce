// What a rebuild leaves as it stands: lists still sorted, which it keeps
// without sorting, lists it made again as the index file holds them, and
// an index file that holds every byte the image would write.
#ifndef TUNEX_INDEX_REBUILD_KEPT_H_
#define TUNEX_INDEX_REBUILD_KEPT_H_

#include <cstdint>

#include "index/index_entry.h"
#include "slots/slots.h"

namespace tunex {

// True when the rebuild may keep the list as it stands (see list_still_sorted).
bool keeps_sorted_list(DbSlot& slot, int list);

// Gives the list its rebuilt entries (as install_list takes them) and marks
// it sorted. Entries equal to those the index file holds for the list, told
// by the stored array or, where that was let go, by the file's bytes, leave
// the list unmarked.
void install_rebuilt_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count);

// After a rebuild: the next write-back rewrites the index file unless every
// list, the descriptors and the header are the file's already. A file laid
// out otherwise, or one of a read-only catalogue, is rewritten as it always
// was after a rebuild, even when nothing was selected.
void settle_index(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_INDEX_REBUILD_KEPT_H_
