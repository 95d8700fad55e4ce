// Taking an item's entries out of the index lists at once, without waiting
// for a rebuild.
#ifndef TUNEX_INDEX_REMOVE_H_
#define TUNEX_INDEX_REMOVE_H_

#include <algorithm>
#include <cstdint>

#include "slots/slots.h"
#include "tunex.h"

namespace tunex {

// Removes every entry of `id` from `list`. An entry removed from the
// membership list with flags exactly 0x0204 lowers its playlist's member
// count (never below 0). 0 whether or not `id` was there, or TUNEX_E_NO_MEMORY; a list
// with entries is marked dirty either way.
int remove_id_from_list(DbSlot& slot, int list, ItemId id);

// Detail records deleted together, every index below `total`: the
// `count` indexes at `listed`, ascending unless `member` is given, which
// then flags them one per index instead.
struct DetailSet {
  const int32_t* listed;
  uint32_t count;
  int32_t total;
  const uint8_t* member = nullptr;

  bool contains(ItemId id) const {
    const int32_t index = static_cast<int32_t>(id & 0xFFFFFF) - 1;
    if (index < 0 || index >= total) return false;
    return member != nullptr ? member[index] != 0
                             : std::binary_search(listed, listed + count, index);
  }
};

// Removes, from every list whose entries name detail records (list kinds 1,
// 9, 10 and 11), every entry naming a record of `deleted`, whatever the kind
// byte it was given with, so that no entry names a freed slot. Lowers
// playlist member counts as remove_id_from_list does. 0, or TUNEX_E_NO_MEMORY at the first
// list that cannot be rebuilt (the lists before it have lost the entries).
int remove_details_from_lists(DbSlot& slot, const DetailSet& deleted);

// Removes every entry of `id` from every derived list: the lists of a track
// filed anew. 0, or TUNEX_E_NO_MEMORY at the first list that cannot be rebuilt.
int remove_from_derived_lists(DbSlot& slot, ItemId id);

}  // namespace tunex

#endif  // TUNEX_INDEX_REMOVE_H_
