#include "details/name_index.h"

#include "details/detail.h"
#include "platform/utf16.h"
#include "storage/item_id.h"
#include "storage/name_lookup.h"

namespace tunex {

NameKey detail_name_key(uint32_t kind, ItemId parent, const uint16_t* name, size_t max_units) {
  const platform::FoldedName folded = platform::name_fold_hash(name, max_units);
  return {key_mix(key_mix(kind, parent), folded.hash), folded.length};
}

uint64_t detail_name_key(const DetailRecord& record) {
  return detail_name_key(record.kind, record.parent, record.name, kNameUnits).key;
}

KeyIndex* detail_names(DbSlot& slot) {
  return name_index<DetailNames>(slot.detail_names, slot.details);
}

void prefetch_detail_key(DbSlot& slot, uint64_t key) {
  // Without an index there is nothing to fetch ahead, and the call does nothing.
  if (const KeyIndex* names = detail_names(slot)) key_index_prefetch(*names, key);
}

void note_detail_key(DbSlot& slot, int32_t index, uint64_t key) {
  ++slot.name_changes;
  key_index_note(slot.detail_names, slot.details, kDetailList, index, key);
}

void note_detail_name(DbSlot& slot, int32_t index) {
  // A record freed may keep its entry in the name index on disk: a lookup
  // finds the record free and goes the full way.
  const DetailRecord* record = detail_at(slot, index, false);
  if (record == nullptr || record->kind != kFreeWord) ++slot.name_changes;
  note_name<DetailNames>(slot.detail_names, slot.details, kDetailList, index);
}

}  // namespace tunex
