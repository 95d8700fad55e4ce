// One entry of an index list, as the index file stores it.
#ifndef TUNEX_INDEX_INDEX_ENTRY_H_
#define TUNEX_INDEX_INDEX_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "tunex.h"

namespace tunex {

struct IndexEntry {
  int32_t level;
  uint32_t group_key;
  ItemId item_id;
};
static_assert(sizeof(IndexEntry) == 12);
static_assert(offsetof(IndexEntry, group_key) == 4);
static_assert(offsetof(IndexEntry, item_id) == 8);

constexpr int kIndexListCount = 36;

}  // namespace tunex

#endif  // TUNEX_INDEX_INDEX_ENTRY_H_
