// The lookup index of the attribute lists: records by list, parent id and
// exact name. It serves find_attribute, which confirms every candidate.
#ifndef TUNEX_ATTRIBUTES_ATTRIBUTE_INDEX_H_
#define TUNEX_ATTRIBUTES_ATTRIBUTE_INDEX_H_

#include <cstdint>

#include "attributes/attribute_record.h"
#include "slots/slots.h"

namespace tunex {

// `name` is read as find_attribute reads it: up to its NUL, at most 32 units.
uint64_t attribute_name_key(int list, ItemId parent_id, const uint16_t* name);
uint64_t attribute_name_key(int list, const AttributeRecord& record);

// The attribute records as a family of the name lookup (storage/name_lookup.h).
struct AttributeNames {
  using Record = AttributeRecord;
  static uint64_t key(int list, const AttributeRecord& record) {
    return attribute_name_key(list, record);
  }
};

// The slot's index over all seven lists, built on first use; null when
// lookups are to scan.
KeyIndex* attribute_names(DbSlot& slot);

// Starts fetching what a lookup of `name` under `parent_id` in `list` reads
// first, for one soon after.
void prefetch_attribute_key(DbSlot& slot, int list, ItemId parent_id, const uint16_t* name);

// Enters record `index` of `list` under `key`, which it has or is about to
// take. Every change of a record's parent id or name is noted here.
void note_attribute_key(DbSlot& slot, int list, int32_t index, uint64_t key);
// The same with the key the record has now.
void note_attribute_name(DbSlot& slot, int list, int32_t index);

}  // namespace tunex

#endif  // TUNEX_ATTRIBUTES_ATTRIBUTE_INDEX_H_
