// Operations on the detail list: reading a record by index, finding one by
// kind, parent and name, handing out slots and freeing them.
#ifndef TUNEX_DETAILS_DETAIL_H_
#define TUNEX_DETAILS_DETAIL_H_

#include <cstddef>
#include <cstdint>

#include "details/detail_record.h"
#include "details/name_index.h"
#include "slots/slots.h"

namespace tunex {

// The live-or-free record at global `index` in memory, marking it dirty on
// request (before the caller changes it); null when no chunk holds the index.
DetailRecord* detail_at(DbSlot& slot, int32_t index, bool mark_dirty);

// Copies the record at `index` into *out: from memory, or from the file
// while the records are not read yet (slots/reads_before_load.h). 0, or
// TUNEX_E_NOT_FOUND when there is no such record, or a read's error (out
// is then all zero).
int read_detail(DbSlot& slot, int32_t index, DetailRecord* out);
// read_detail for the queries, which answer only for items that exist: a
// free slot, whose bytes still hold the deleted item, is TUNEX_E_NOT_FOUND too.
int read_live_detail(DbSlot& slot, int32_t index, DetailRecord* out);

// True when the record's name equals `name` (of `name_length` units)
// ignoring case, as every lookup by name compares them.
bool detail_named(const DetailRecord& record, const uint16_t* name, size_t name_length);

// The id of the first record, in index order, of kind word `kind` under
// `parent` whose name equals `name` (of `name_length` units) ignoring case,
// at `depth` (-1 or 0: any depth); 0 when there is none. *found, when given,
// receives the record.
ItemId find_detail_by_name(DbSlot& slot, int32_t depth, ItemId parent, uint32_t kind,
                           const uint16_t* name, size_t name_length, DetailRecord** found);

// The record the item described by `record` is to occupy under `parent`: the
// live record of the same kind, parent and name (returned unchanged), else a
// free slot, else a new slot; the id goes into record->id. Null when memory
// runs out or the list is full (record->id is then 0).
DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record);
// The same with the key and length of the record's name under `parent`,
// worked out ahead by item_name_key.
DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record,
                              const NameKey& name);
NameKey item_name_key(ItemId parent, const PropatyRecord& record);

// Puts the record at `index` on the free list. The caller marked the record.
void free_detail(DbSlot& slot, DetailRecord* record, int32_t index);

// Counts in slot.parent_changes a change that may give a record a parent it
// did not have: a slot handed out, an item moved. A grouping of the slot's
// records by parent made since the count last changed still holds.
void note_parent_change(DbSlot& slot);

}  // namespace tunex

#endif  // TUNEX_DETAILS_DETAIL_H_
