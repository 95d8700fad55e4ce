// The sizes an index-list rebuild needs, by list kind: the entries it
// collects and the records it maps. The folder list (kind 1) collects
// folders and tracks, the track list (kind 11) tracks; both map every slot
// of the detail list, free ones included.
#include "attributes/attributes.h"

#include "storage/item_id.h"

namespace tunex {
namespace {

// Records of the detail list whose kind word passes `wanted`.
template <typename Wanted>
uint32_t count_details(DbSlot& slot, Wanted wanted) {
  uint32_t total = 0;
  for_each_record<const DetailRecord>(
      slot.details, kDetailList,
      [&](const DetailRecord& record, const ChunkRef&, uint32_t) { total += wanted(record.kind); });
  return total;
}

}  // namespace

uint32_t count_list_entries(DbSlot& slot, uint16_t list_kind) {
  if (list_kind == KIND_FOLDER) {
    return count_details(slot,
                         [](uint32_t kind) { return kind == kFolderWord || kind == kTrackWord; });
  }
  if (list_kind == KIND_TRACK) {
    return count_details(slot, [](uint32_t kind) { return kind == kTrackWord; });
  }
  return count_list_records(slot, list_kind);
}

uint32_t count_list_records(DbSlot& slot, uint16_t list_kind) {
  if (list_kind == KIND_FOLDER || list_kind == KIND_TRACK) {
    return static_cast<uint32_t>(list_total(slot.details, kDetailList));
  }
  if (is_attribute_kind(list_kind)) {
    return static_cast<uint32_t>(list_total(slot.attributes, attribute_list_of(list_kind)));
  }
  return 0;
}

}  // namespace tunex
