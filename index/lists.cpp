#include "index/lists.h"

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

ListEntries list_entries(DbSlot& slot, int list) {
  return {reinterpret_cast<IndexEntry*>(slot.index.chunks[list].records),
          index_descriptor(slot, list).head.count};
}

void install_list(DbSlot& slot, int list, IndexEntry* entries, uint32_t count) {
  Chunk& chunk = slot.index.chunks[list];
  platform::release(chunk.records);
  chunk.records = reinterpret_cast<uint8_t*>(entries);
  chunk.dirty = true;
  chunk.serial = next_chunk_serial();
  index_descriptor(slot, list).head.count = count;
  slot.index.first.dirty = true;
}

void mark_index_dirty(DbSlot& slot) {
  slot.index.first.dirty = true;
  slot.index.chunks[0].dirty = true;
}

uint64_t list_serial(DbSlot& slot, int list) {
  return slot.index.chunks[list].serial;
}

}  // namespace tunex
