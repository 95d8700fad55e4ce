#include "index/lists.h"

#include <cstring>

#include "attributes/attributes.h"
#include "index/pending.h"
#include "index/speedups.h"
#include "platform/memory.h"
#include "storage/item_id.h"

namespace tunex {

// What is known of each list beyond its entries, a bit per list. Made on
// first use; without its memory nothing is known, which only costs time.
struct ListMarks {
  // See list_still_sorted.
  uint64_t sorted = 0;
  // The stored entries are the file's: set when a clean list is touched,
  // cleared when its entries change. A clean list is the file's anyway.
  uint64_t filed = 0;
  // Changes of each list's stored entries.
  uint32_t edits[kIndexListCount] = {};
};

namespace {

constexpr uint64_t bit_of(int list) {
  return uint64_t{1} << list;
}

ListMarks* marks_of(DbSlot& slot) {
  if (slot.list_marks == nullptr) slot.list_marks = platform::make_spare<ListMarks>();
  return slot.list_marks;
}

// The list's stored entries changed.
void note_entries_changed(DbSlot& slot, int list) {
  ListMarks* marks = slot.list_marks;
  if (marks == nullptr) return;
  marks->sorted &= ~bit_of(list);
  marks->filed &= ~bit_of(list);
  ++marks->edits[list];
}

IndexDescriptor& index_descriptor(DbSlot& slot, int list) {
  return descriptor_as<IndexDescriptor>(slot.index, slot.index.first, list);
}

}  // namespace

uint16_t list_kind(DbSlot& slot, int list) {
  return index_descriptor(slot, list).list_kind;
}
uint16_t list_flags(DbSlot& slot, int list) {
  return index_descriptor(slot, list).list_flags;
}

int find_list(DbSlot& slot, uint16_t kind, uint16_t flags) {
  for (int list = 0; list < kIndexListCount; ++list) {
    if (list_kind(slot, list) == kind && list_flags(slot, list) == flags) return list;
  }
  return -1;
}

ListEntries stored_entries(DbSlot& slot, int list) {
  return {reinterpret_cast<IndexEntry*>(slot.index.chunks[list].records),
          index_descriptor(slot, list).head.count};
}

ListEntries list_entries(DbSlot& slot, int list) {
  // Must run before the array is looked up: it can compact the entries, lower the count or release
  // the array.
  apply_pending(slot, list);
  return stored_entries(slot, list);
}

namespace {

void mark_list_changed(DbSlot& slot, int list) {
  Chunk& chunk = slot.index.chunks[list];
  chunk.dirty = true;
  chunk.serial = next_chunk_serial();
  slot.index.first.dirty = true;
}

}  // namespace

void install_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count) {
  note_entries_changed(slot, list);
  drop_pending(slot, list);
  Chunk& chunk = slot.index.chunks[list];
  platform::release(chunk.records);
  chunk.records = reinterpret_cast<uint8_t*>(entries);
  index_descriptor(slot, list).head.count = count;
  mark_list_changed(slot, list);
}

void release_list_array(DbSlot& slot, int list) {
  Chunk& chunk = slot.index.chunks[list];
  platform::release(chunk.records);
  // Nulled because install_list releases chunk.records again and would otherwise free the same
  // array twice.
  chunk.records = nullptr;
}

void keep_list(DbSlot& slot, int list, IndexEntry* equal) {
  drop_pending(slot, list);
  Chunk& chunk = slot.index.chunks[list];
  if (equal != nullptr) {
    platform::release(chunk.records);
    chunk.records = reinterpret_cast<uint8_t*>(equal);
  }
  chunk.serial = next_chunk_serial();
  if (platform::speedup_on(kUnchangedListsKept) && list_as_filed(slot, list)) chunk.dirty = false;
}

bool list_as_filed(DbSlot& slot, int list) {
  const ListMarks* marks = slot.list_marks;
  return !slot.index.chunks[list].dirty || (marks != nullptr && (marks->filed & bit_of(list)) != 0);
}

bool list_still_sorted(DbSlot& slot, int list) {
  const ListMarks* marks = slot.list_marks;
  return marks != nullptr && (marks->sorted & bit_of(list)) != 0;
}

void mark_list_sorted(DbSlot& slot, int list) {
  ListMarks* marks = marks_of(slot);
  if (marks != nullptr && is_derived_list(list_kind(slot, list), list_flags(slot, list))) {
    marks->sorted |= bit_of(list);
  }
}

void forget_sorted_lists(DbSlot& slot) {
  if (slot.list_marks != nullptr) slot.list_marks->sorted = 0;
}

namespace {

// The fields of a track that name its category records.
constexpr ItemId DetailRecord::*kCategoryIds[RefreshedTrack::kCategories] = {
    &DetailRecord::top_id,     &DetailRecord::mid_id,     &DetailRecord::low_id,
    &DetailRecord::top_mid_id, &DetailRecord::mid_low_id, &DetailRecord::top_mid_low_id};

// Every key a list of detail records reads of a track, its category ids
// included.
bool same_detail_keys(const DetailRecord& a, const DetailRecord& b) {
  for (const ItemId DetailRecord::*id : kCategoryIds) {
    if (a.*id != b.*id) return false;
  }
  return a.kind == b.kind && a.depth == b.depth && a.parent == b.parent && a.key32 == b.key32 &&
         a.key16 == b.key16 && std::memcmp(a.name, b.name, sizeof(a.name)) == 0;
}

// Every key a category list reads of a record, its level for its entry.
bool same_category_keys(const AttributeRecord& a, const AttributeRecord& b) {
  return a.level == b.level && a.parent_id == b.parent_id &&
         std::memcmp(a.name, b.name, sizeof(a.name)) == 0;
}

// The track's category records, a zeroed one for an id that names none; and
// the records of each attribute list, free ones included, every one of
// which has an entry in the lists of its kind.
void take_categories(DbSlot& slot, const DetailRecord& track, AttributeRecord* categories,
                     int32_t* totals) {
  for (int i = 0; i < RefreshedTrack::kCategories; ++i) {
    const ItemId id = track.*kCategoryIds[i];
    const AttributeRecord* record =
        attribute_at(slot, attribute_list_of(kind_of(id)), index_of(id), false);
    categories[i] = record != nullptr ? *record : AttributeRecord{};
  }
  for (int list = 0; list < kAttributeLayout.list_count; ++list) {
    totals[list] = list_total(slot.attributes, list);
  }
}

}  // namespace

RefreshedTrack::RefreshedTrack(DbSlot& slot, const DetailRecord& track) : before_(track) {
  if (const ListMarks* marks = slot.list_marks) {
    sorted_ = marks->sorted;
    std::memcpy(edits_, marks->edits, sizeof(edits_));
  }
  take_categories(slot, track, categories_, attributes_);
}

void RefreshedTrack::filed(DbSlot& slot, const DetailRecord& track) const {
  ListMarks* marks = slot.list_marks;
  if (!same_detail_keys(before_, track)) {
    forget_sorted_lists(slot);
    return;
  }
  if (marks == nullptr) return;
  // With the same ids the track was filed under the records it left, the
  // only attribute records it could change: as many records and the same
  // keys in these leave the category lists as they were.
  AttributeRecord categories[kCategories];
  int32_t attributes[kAttributeLayout.list_count];
  take_categories(slot, track, categories, attributes);
  bool same_categories = std::memcmp(attributes, attributes_, sizeof(attributes)) == 0;
  for (int i = 0; i < kCategories; ++i) {
    same_categories = same_categories && same_category_keys(categories[i], categories_[i]);
  }
  for (int list = 0; list < kIndexListCount; ++list) {
    if (marks->edits[list] != edits_[list]) continue;
    if (!same_categories && !lists_details(list_kind(slot, list))) continue;
    marks->sorted |= sorted_ & bit_of(list);
  }
}

void release_list_marks(DbSlot& slot) {
  platform::destroy(slot.list_marks);
}

void touch_list(DbSlot& slot, int list) {
  if (ListMarks* marks = marks_of(slot)) {
    marks->sorted &= ~bit_of(list);
    if (!slot.index.chunks[list].dirty) marks->filed |= bit_of(list);
  }
  if (index_descriptor(slot, list).head.count > 0) mark_list_changed(slot, list);
}

void shrink_list(DbSlot& slot, int list, uint32_t count) {
  note_entries_changed(slot, list);
  Chunk& chunk = slot.index.chunks[list];
  if (count == 0) {
    platform::release(chunk.records);
    chunk.records = nullptr;
  }
  index_descriptor(slot, list).head.count = count;
  // Any view opened before the removals was made stale when they were
  // recorded; a new serial keeps it so whatever reads the list next.
  chunk.serial = next_chunk_serial();
}

void mark_index_dirty(DbSlot& slot) {
  slot.index.first.dirty = true;
  slot.index.chunks[0].dirty = true;
}

uint64_t list_serial(DbSlot& slot, int list) {
  return slot.index.chunks[list].serial;
}

}  // namespace tunex
