#include "index/lists.h"

#include <cstring>

#include "index/pending.h"
#include "index/speedups.h"
#include "platform/memory.h"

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
  chunk.records = nullptr;
}

void install_rebuilt_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count) {
  const ListEntries stored = stored_entries(slot, list);
  const bool same = platform::speedup_on(kUnchangedListsKept) && list_as_filed(slot, list) &&
                    stored.count == count &&
                    (count == 0 || (stored.entries != nullptr &&
                                    std::memcmp(stored.entries, entries,
                                                size_t{count} * sizeof(IndexEntry)) == 0));
  if (same) {
    platform::release(entries);
    keep_rebuilt_list(slot, list);
  } else {
    install_list(slot, list, entries, count);
  }
  ListMarks* marks = marks_of(slot);
  if (marks != nullptr && lists_details(list_kind(slot, list))) marks->sorted |= bit_of(list);
}

void keep_rebuilt_list(DbSlot& slot, int list) {
  drop_pending(slot, list);
  Chunk& chunk = slot.index.chunks[list];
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

void forget_sorted_lists(DbSlot& slot) {
  if (slot.list_marks != nullptr) slot.list_marks->sorted = 0;
}

RefreshedTrack::RefreshedTrack(DbSlot& slot, const DetailRecord& track) : before_(track) {
  if (const ListMarks* marks = slot.list_marks) {
    sorted_ = marks->sorted;
    std::memcpy(edits_, marks->edits, sizeof(edits_));
  }
}

void RefreshedTrack::filed(DbSlot& slot, const DetailRecord& track) const {
  const DetailRecord& a = before_;
  const DetailRecord& b = track;
  const bool same_keys = a.kind == b.kind && a.depth == b.depth && a.parent == b.parent &&
                         a.key32 == b.key32 && a.key16 == b.key16 &&
                         std::memcmp(a.name, b.name, sizeof(a.name)) == 0 && a.top_id == b.top_id &&
                         a.mid_id == b.mid_id && a.low_id == b.low_id &&
                         a.top_mid_id == b.top_mid_id && a.mid_low_id == b.mid_low_id &&
                         a.top_mid_low_id == b.top_mid_low_id;
  ListMarks* marks = slot.list_marks;
  if (!same_keys) {
    forget_sorted_lists(slot);
    return;
  }
  if (marks == nullptr) return;
  for (int list = 0; list < kIndexListCount; ++list) {
    if (marks->edits[list] == edits_[list]) marks->sorted |= sorted_ & bit_of(list);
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
