// Taking an item's entries out of the index lists at once, without waiting
// for a rebuild.
#ifndef TUNEX_INDEX_REMOVE_H_
#define TUNEX_INDEX_REMOVE_H_

#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Removes every entry of `id` from `list`. An entry removed from the
// membership list with flags exactly 0x0204 lowers its playlist's member
// count (never below 0). 0 whether or not `id` was there, or -5; a list
// with entries is marked dirty either way.
int remove_id_from_list(DbSlot& slot, int list, ItemId id);

// The same over lists 0 to 35, stopping at the first failure.
int remove_from_all_lists(DbSlot& slot, ItemId id);

// Removes, from every list whose entries name detail records (list kinds 1,
// 9, 10 and 11), every entry naming the detail record at `index`, whatever
// the kind byte it was given with, so that no entry names a freed slot.
// Lowers playlist member counts as remove_id_from_list does. 0 or -5.
int remove_detail_from_all_lists(DbSlot& slot, int32_t index);

}  // namespace tunex

#endif  // TUNEX_INDEX_REMOVE_H_
