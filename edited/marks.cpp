#include "edited/marks.h"

#include "storage/item_id.h"

namespace tunex {

DetailRecord* listed_item(DbSlot& slot, ItemId id, bool mark_dirty) {
  const auto found = find_record_as<DetailRecord>(slot.details, kDetailList, index_of(id));
  // A free slot must not be made dirty.
  if (found.record == nullptr || found.record->kind == kFreeWord) return nullptr;
  if (mark_dirty) found.mark_dirty();
  return found.record;
}

void step_membership_count(uint32_t& marks, int step) {
  const uint32_t count = marks & 0xFFFF;
  if (step > 0 && count == 0xFFFF) return;
  if (step < 0 && count == 0) return;
  marks = (marks & ~uint32_t{0xFFFF}) | ((count + static_cast<uint32_t>(step)) & 0xFFFF);
}

}  // namespace tunex
