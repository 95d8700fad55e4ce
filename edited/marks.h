// The marks word of a listed item: the bookmark and recycle bits and, in the
// low 16 bits, the number of playlist membership entries that name it.
#ifndef TUNEX_EDITED_MARKS_H_
#define TUNEX_EDITED_MARKS_H_

#include <cstdint>

#include "details/detail_record.h"
#include "slots/slots.h"

namespace tunex {

// The live detail record `id`'s index names, marked dirty on request; null
// past the end of the list or for a free slot, which no list entry may name.
DetailRecord* listed_item(DbSlot& slot, ItemId id, bool mark_dirty);

// Adds `step` (+1 or -1) to the membership count of `marks`. The count sticks
// at 0 and at 0xFFFF so that it never spills into the mark bits above it.
void step_membership_count(uint32_t& marks, int step);

}  // namespace tunex

#endif  // TUNEX_EDITED_MARKS_H_
