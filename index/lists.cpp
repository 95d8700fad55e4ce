/*
 * Keeps the entry arrays of the index lists and the bookkeeping around them. A list is spread over
 * two places tied by its number: a descriptor in the index file's first chunk holds its kind,
 * flags and count, and the chunk of that number holds the entries. Readers normally come through
 * list_entries, which carries out recorded removals first, while an edit builds a new array and
 * hands it to install_list.
 */
#include "index/lists.h"

#include "index/pending.h"
#include "platform/memory.h"

namespace tunex {
namespace {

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
  // Recorded removals concern the old entries; still pending, they would later be applied to the
  // new ones.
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

void touch_list(DbSlot& slot, int list) {
  if (index_descriptor(slot, list).head.count > 0) mark_list_changed(slot, list);
}

void shrink_list(DbSlot& slot, int list, uint32_t count) {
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
