/*
 * Hashes a list number, parent id and name into one 64-bit key, by which the slot's shared name
 * index is filled, searched and prefetched. A stored record and a search for its name give the
 * same key, as both go through one function.
 */
#include "attributes/attribute_index.h"

#include "platform/utf16.h"
#include "storage/name_lookup.h"

namespace tunex {

uint64_t attribute_name_key(int list, ItemId parent_id, const uint16_t* name) {
  const size_t length = platform::u16_length(name, kAttributeNameUnits);
  // FNV-1a over whole 16-bit units, with the length folded into the start value.
  uint64_t hash = 0xCBF29CE484222325ull ^ length;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ name[i]) * 0x100000001B3ull;
  return key_mix(key_mix(static_cast<uint64_t>(list), parent_id), hash);
}

uint64_t attribute_name_key(int list, const AttributeRecord& record) {
  return attribute_name_key(list, record.parent_id, record.name);
}

KeyIndex* attribute_names(DbSlot& slot) {
  return name_index<AttributeNames>(slot.attribute_names, slot.attributes);
}

void prefetch_attribute_key(DbSlot& slot, int list, ItemId parent_id, const uint16_t* name) {
  // Without an index there is nothing to fetch.
  if (const KeyIndex* names = attribute_names(slot)) {
    key_index_prefetch(*names, attribute_name_key(list, parent_id, name));
  }
}

void note_attribute_key(DbSlot& slot, int list, int32_t index, uint64_t key) {
  key_index_note(slot.attribute_names, slot.attributes, list, index, key);
}

void note_attribute_name(DbSlot& slot, int list, int32_t index) {
  note_name<AttributeNames>(slot.attribute_names, slot.attributes, list, index);
}

}  // namespace tunex
