#include "details/name_index.h"

#include "details/detail.h"
#include "platform/utf16.h"

namespace tunex {

uint64_t detail_name_key(uint32_t kind, ItemId parent, const uint16_t* name, size_t name_length) {
  return key_mix(key_mix(kind, parent), platform::name_fold_hash(name, name_length));
}

uint64_t detail_name_key(const DetailRecord& record) {
  return detail_name_key(record.kind, record.parent, record.name,
                         platform::u16_length(record.name, kNameUnits));
}

KeyIndex* detail_names(DbSlot& slot) {
  KeyIndex& index = slot.detail_names;
  const bool ready = key_index_ready(index, [&] {
    // A scan ends at a chunk without records; the index would not.
    return for_each_record<const DetailRecord>(
        slot.details, kDetailList,
        [&](const DetailRecord& record, const ChunkRef& c, uint32_t position) {
          return key_index_add(index, detail_name_key(record), c, position);
        });
  });
  return ready ? &index : nullptr;
}

void note_detail_key(DbSlot& slot, int32_t index, uint64_t key) {
  key_index_note(slot.detail_names, slot.details, kDetailList, index, key);
}

void note_detail_name(DbSlot& slot, int32_t index) {
  const DetailRecord* record = detail_at(slot, index, false);
  if (record != nullptr) note_detail_key(slot, index, detail_name_key(*record));
}

}  // namespace tunex
