// Reading, finding, handing out and freeing the slots of the detail list.
#include "catalogue/detail.h"

#include <cstring>

#include "platform/utf16.h"
#include "storage/item_id.h"

namespace tunex {

DetailRecord* detail_at(DbSlot& slot, int32_t index, bool mark_dirty) {
  return record_at_as<DetailRecord>(slot.details, kDetailList, index, mark_dirty);
}

// Clears the output before the lookup, so a caller that gets -3 holds zeros, not leftovers. The
// record's kind is not checked here; callers that care must test it in the copy.
int read_detail(DbSlot& slot, int32_t index, DetailRecord* out) {
  std::memset(out, 0, sizeof(*out));
  const DetailRecord* record = detail_at(slot, index, false);
  if (record == nullptr) return -3;
  std::memcpy(out, record, sizeof(*out));
  return 0;
}

ItemId find_detail_by_name(DbSlot& slot, int32_t depth, ItemId parent, uint32_t kind,
                           const uint16_t* name, size_t name_length, DetailRecord** found) {
  // Depth -1 and 0 both switch the depth test off; kind and parent must match in either case.
  const bool any_depth = depth == -1 || depth == 0;
  for (const ChunkRef& c : ChunkWalk(slot.details, kDetailList)) {
    // A chunk without records ends the whole search as not found, even if more chunks follow.
    if (c.chunk->records == nullptr) return 0;
    for (uint32_t position = 0; position < c.count(); ++position) {
      auto* record = reinterpret_cast<DetailRecord*>(c.record(position));
      if (record->kind != kind || record->parent != parent) continue;
      if (!any_depth && record->depth != depth) continue;
      if (!platform::names_equal_ignore_case(name, name_length, record->name,
                                             platform::u16_length(record->name, kNameUnits))) {
        continue;
      }
      if (found != nullptr) *found = record;
      // Positions count within one chunk, so the chunk's base is added: base 100 and position 5
      // give index 105.
      return make_id(kind_of(kind), c.base + static_cast<int32_t>(position));
    }
  }
  return 0;
}

// Returns an existing record of the same kind, parent and name, or else a slot whose fields are
// not filled in here. On a null return record->id stays 0.
DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record) {
  record->id = 0;
  DetailRecord* existing = nullptr;
  const ItemId id = find_detail_by_name(slot, -1, parent, record->kind, record->name,
                                        platform::u16_length(record->name, kNameUnits), &existing);
  if (id != 0) {
    record->id = id;
    return existing;
  }
  // Slots on the free chain are used up before the list is made longer.
  RecordSlot fresh = take_free_record(slot.details, kDetailList, offsetof(DetailRecord, next_free));
  if (fresh.record == nullptr) fresh = append_record(slot.details, kDetailList);
  if (fresh.record == nullptr) return nullptr;
  record->id = make_id(kind_of(record->kind), fresh.index);
  return reinterpret_cast<DetailRecord*>(fresh.record);
}

void free_detail(DbSlot& slot, DetailRecord* record, int32_t index) {
  int32_t& head = free_head(slot.details, kDetailList);
  record->depth = 0;
  record->kind = kFreeWord;
  // The free slots form a stack: with head 7, freeing slot 12 stores 7 in its next_free and makes
  // 12 the head, so it is the first to be reused.
  record->next_free = head;
  head = index;
  // This marks only the first chunk. The caller must mark the chunk holding the record, as
  // begin_delete does before calling.
  slot.details.first.dirty = true;
}

}  // namespace tunex
