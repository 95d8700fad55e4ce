// The comb sort that orders an index list by one key of its entries'
// records. Its passes are fixed, and so is the order it leaves among entries
// with equal keys, which the index file keeps.
#ifndef TUNEX_INDEX_COMB_SORT_H_
#define TUNEX_INDEX_COMB_SORT_H_

#include <cstdint>

#include "index/index_entry.h"

namespace tunex {

// One entry's key, read from its record once before the passes and moved
// with the entry.
union SortKey {
  uint32_t value;
  const uint16_t* name;
};

// The source records of a list being rebuilt, by global index: an entry's
// record is records[(item_id & 0xFFFFFF) - 1]. `keys` has room for a key
// per entry sorted.
struct RecordMap {
  const uint8_t** records;
  uint32_t size;
  SortKey* keys;
};

// The gap of the pass that follows one with `gap` (n before the first).
uint32_t next_gap(uint32_t gap);

// Orders entries[0..n) in place by `key`, one LIST_ORDER_* or LIST_GROUP_*
// bit, read from AttributeRecords or DetailRecords. Every entry must name a
// record of the map. A key the family has no field for leaves the order as
// it stands.
void comb_sort_attributes(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key);
void comb_sort_details(IndexEntry* entries, uint32_t n, const RecordMap& map, uint16_t key);

}  // namespace tunex

#endif  // TUNEX_INDEX_COMB_SORT_H_
