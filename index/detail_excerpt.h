// What the lists of a detail kind read of a record they collect: taken by
// the first list of the kind and read again by the others, so that the
// detail records are passed over once for all the lists of a kind.
#ifndef TUNEX_INDEX_DETAIL_EXCERPT_H_
#define TUNEX_INDEX_DETAIL_EXCERPT_H_

#include <cstdint>

#include "index/comb_sort.h"
#include "tunex.h"

namespace tunex {

struct DetailExcerpt {
  int32_t index;
  uint32_t kind;
  int32_t depth;
  ItemId parent;
  uint32_t key32;
  uint16_t key16;
  ItemId top_id, mid_id, low_id, top_mid_id, mid_low_id, top_mid_low_id;
  SortKey name;
};

}  // namespace tunex

#endif  // TUNEX_INDEX_DETAIL_EXCERPT_H_
