// Lists edited one entry at a time: the bookmark list, the recycle list and
// the playlist list (in name order). Bookmark and recycle membership is
// mirrored in the MARK_* bits of the item's marks word.
#ifndef TUNEX_EDITED_MEMBERSHIP_H_
#define TUNEX_EDITED_MEMBERSHIP_H_

#include <cstddef>
#include <cstdint>

#include "details/detail_record.h"
#include "index/index_entry.h"
#include "slots/slots.h"

namespace tunex {

// The flags of the bookmark, recycle and playlist lists in the list table.
constexpr uint16_t kEditedListFlags = LIST_ORDER_NAME;
// Stands for every entry of the bookmark or recycle list in remove_from_list.
constexpr ItemId kEveryEntry = 0xFFFFFFFF;

// Inserts `id` into the list of `kind` and `flags`: appended to the bookmark
// and recycle lists (TUNEX_E_DUPLICATE when already there), placed by name in the playlist
// list. 0; TUNEX_E_NO_LIST when no such list; TUNEX_E_NO_MEMORY; a record read's error.
int insert_into_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id);

// Removes `id` (0xFFFFFFFF: every entry, for the bookmark and recycle lists)
// from the list of `kind` and `flags`, clearing the item's mark bit. 0; TUNEX_E_NO_LIST;
// TUNEX_E_NO_MEMORY.
int remove_from_list(DbSlot& slot, uint16_t kind, uint16_t flags, ItemId id);

// The name of one list entry's record, zero-filled after it.
struct NameSlot {
  uint16_t units[kNameUnits];
};

// Fills slots[0..n) with the names of the entries' records: playlist records
// for list kind 5, detail records otherwise. 0, or the first failing read's
// result.
int collect_names(DbSlot& slot, uint16_t kind, const IndexEntry* entries, uint32_t n,
                  NameSlot* slots);

// Where `key` (of at most `key_units` units) goes among n >= 1 slots in name
// order, 0 to n, by binary search: at a slot with an equal name the search
// stops and the key goes before it.
uint32_t find_insert_position(const NameSlot* slots, uint32_t n, const uint16_t* key,
                              size_t key_units);

}  // namespace tunex

#endif  // TUNEX_EDITED_MEMBERSHIP_H_
