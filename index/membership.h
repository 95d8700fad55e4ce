// Lists edited one entry at a time: the bookmark list, the recycle list and
// the playlist list (in name order). Bookmark and recycle membership is
// mirrored in the MARK_* bits of the item's marks word.
#ifndef TUNEX_INDEX_MEMBERSHIP_H_
#define TUNEX_INDEX_MEMBERSHIP_H_

#include <cstdint>

#include "slots/slots.h"

namespace tunex {

// Inserts `id` into the list of `kind` and `flags`: appended to the bookmark
// and recycle lists (-9 when already there), placed by name in the playlist
// list. 0; -4 when no such list; -5; a record read's error.
int insert_into_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id);

// Removes `id` (0xFFFFFFFF: every entry, for the bookmark and recycle lists)
// from the list of `kind` and `flags`, clearing the item's mark bit. 0; -4; -5.
int remove_from_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id);

}  // namespace tunex

#endif  // TUNEX_INDEX_MEMBERSHIP_H_
