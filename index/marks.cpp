#include "index/marks.h"

#include "details/detail.h"
#include "storage/item_id.h"

namespace tunex {

DetailRecord* listed_item(DbSlot& slot, ItemId id, bool mark_dirty) {
  const int32_t index = index_of(id);
  DetailRecord* record = detail_at(slot, index, false);
  if (record == nullptr || record->kind == kFreeWord) return nullptr;
  // Looked up again to mark: a free slot must not be made dirty.
  if (mark_dirty) detail_at(slot, index, true);
  return record;
}

void step_membership_count(uint32_t& marks, int step) {
  const uint32_t count = marks & 0xFFFF;
  if (step > 0 && count == 0xFFFF) return;
  if (step < 0 && count == 0) return;
  // Stepping by -1 relies on unsigned wraparound: 5 + 0xFFFFFFFF gives 4, and the upper bits stay.
  marks = (marks & ~uint32_t{0xFFFF}) | ((count + static_cast<uint32_t>(step)) & 0xFFFF);
}

}  // namespace tunex
