/*
 * Picks, from a list's flags, the field its track entries are grouped by and the keys that decide
 * which lists share a coarse stage.
 */
#include "index/rebuild_plan.h"

namespace tunex {

uint16_t track_group_field(uint16_t flags) {
  for (const uint16_t bit : {LIST_GROUP_LOW, LIST_GROUP_MID_LOW, LIST_GROUP_TOP_MID_LOW,
                             LIST_GROUP_MID, LIST_GROUP_TOP_MID, LIST_GROUP_TOP}) {
    if (flags & bit) return bit;
  }
  return LIST_ORDER_PARENT;
}

uint16_t coarse_keys(uint16_t flags) {
  if (flags & LIST_ORDER_LEVEL) return flags & (LIST_ORDER_LEVEL | LIST_ORDER_PARENT | kGroupKeys);
  return flags & kGroupKeys;
}

}  // namespace tunex
