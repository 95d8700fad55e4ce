// Operations on the seven attribute lists: category values in three trees
// (top > top-mid > top-mid-low, mid > mid-low, low) and the playlists.
#ifndef TUNEX_ATTRIBUTES_ATTRIBUTES_H_
#define TUNEX_ATTRIBUTES_ATTRIBUTES_H_

#include <cstddef>
#include <cstdint>

#include "attributes/attribute_record.h"
#include "details/detail_record.h"
#include "slots/slots.h"

namespace tunex {

// The record at global `index` of attribute `list` in memory, marking it
// dirty on request; null when no chunk holds the index.
AttributeRecord* attribute_at(DbSlot& slot, int list, int32_t index, bool mark_dirty);

// The id (with `kind` byte) of the first record of `list` whose level is
// `level` (0: any), whose parent_id is `parent_id` and whose name equals
// `name` exactly (both bounded by 32 units and their NUL); 0 for none. On a
// match *found (when given) receives the record, and with `mark` the record
// is marked dirty.
ItemId find_attribute(DbSlot& slot, int32_t level, ItemId parent_id, uint32_t kind, int list,
                      const uint16_t* name, AttributeRecord** found, bool mark);

// Finds or hands out the record of `kind` (2..8) named `name` (a 32-unit
// field) for a track: the id is stored in the track's field for that kind,
// the parent read from the track's upper-level field. A record handed out
// new is zeroed, level 0, for the caller to fill. Null when memory runs out
// or the kind has no list; nothing is stored then.
AttributeRecord* find_or_add_attribute(DbSlot& slot, const uint16_t* name, DetailRecord* track,
                                       uint32_t kind);
// The same for a playlist (kind 5): the id is stored in *id.
AttributeRecord* find_or_add_playlist(DbSlot& slot, const uint16_t* name, ItemId* id);

// Copies record `index` of the list of `kind` (2..8) into *out, as
// read_detail does. 0, or TUNEX_E_NOT_FOUND when there is no such record or
// list, or a read's error (out all zero).
int read_attribute(DbSlot& slot, uint32_t kind, int32_t index, AttributeRecord* out);

// Puts slot `index` of `list` on the list's free chain. The caller marked
// the record's chunk.
void release_attribute_slot(DbSlot& slot, int list, int32_t index, AttributeRecord* record);

// Drops a track's references to its category records, leaf upward along its
// three chains, releasing each record whose count falls to 0.
void release_track_attributes(DbSlot& slot, const DetailRecord& track);

// Exact order of two names by unsigned unit value, each bounded by its NUL
// and by `a_units` / `b_units`; a proper prefix sorts first.
int compare_names(const uint16_t* a, size_t a_units, const uint16_t* b, size_t b_units);

// The entries an index list of `list_kind` collects in a rebuild, and the
// number of its source records (the size of the record map).
uint32_t count_list_entries(DbSlot& slot, uint16_t list_kind);
uint32_t count_list_records(DbSlot& slot, uint16_t list_kind);

}  // namespace tunex

#endif  // TUNEX_ATTRIBUTES_ATTRIBUTES_H_
