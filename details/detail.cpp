// Reading, finding, handing out and freeing the slots of the detail list.
#include "details/detail.h"

#include <cstring>

#include "details/name_index.h"
#include "platform/utf16.h"
#include "storage/item_id.h"

namespace tunex {

DetailRecord* detail_at(DbSlot& slot, int32_t index, bool mark_dirty) {
  return record_at_as<DetailRecord>(slot.details, kDetailList, index, mark_dirty);
}

int read_detail(DbSlot& slot, int32_t index, DetailRecord* out) {
  std::memset(out, 0, sizeof(*out));
  const DetailRecord* record = detail_at(slot, index, false);
  if (record == nullptr) return -3;
  std::memcpy(out, record, sizeof(*out));
  return 0;
}

namespace {

// What find_detail_by_name looks for: the same test on the index and on a scan.
struct NameQuery {
  int32_t depth;
  ItemId parent;
  uint32_t kind;
  const uint16_t* name;
  size_t name_length;

  bool matches(const DetailRecord& record) const {
    if (record.kind != kind || record.parent != parent) return false;
    if (depth != -1 && depth != 0 && record.depth != depth) return false;
    return platform::names_equal_ignore_case(name, name_length, record.name,
                                             platform::u16_length(record.name, kNameUnits));
  }
};

// The first match in index order, with its index in *index.
DetailRecord* scan_details(DbSlot& slot, const NameQuery& query, int32_t* index) {
  DetailRecord* found = nullptr;
  for_each_record<DetailRecord>(slot.details, kDetailList,
                                [&](DetailRecord& record, const ChunkRef& c, uint32_t position) {
                                  if (!query.matches(record)) return true;
                                  *index = c.index(position);
                                  found = &record;
                                  return false;
                                });
  return found;
}

// The same match found through the index.
DetailRecord* look_up_details(KeyIndex& names, const NameQuery& query, int32_t* index) {
  const uint64_t key = detail_name_key(query.kind, query.parent, query.name, query.name_length);
  const KeyIndexEntry* hit = key_index_find(names, key, [&](const KeyIndexEntry& entry) {
    const auto& record = *reinterpret_cast<const DetailRecord*>(entry.record);
    if (query.matches(record)) return Candidate::kMatch;
    return detail_name_key(record) == key ? Candidate::kOther : Candidate::kStale;
  });
  if (hit == nullptr) return nullptr;
  *index = hit->index;
  return reinterpret_cast<DetailRecord*>(hit->record);
}

}  // namespace

ItemId find_detail_by_name(DbSlot& slot, int32_t depth, ItemId parent, uint32_t kind,
                           const uint16_t* name, size_t name_length, DetailRecord** found) {
  const NameQuery query{depth, parent, kind, name, name_length};
  int32_t index = -1;
  KeyIndex* names = detail_names(slot);
  DetailRecord* record =
      names != nullptr ? look_up_details(*names, query, &index) : scan_details(slot, query, &index);
  if (record == nullptr) return 0;
  if (found != nullptr) *found = record;
  return make_id(kind_of(kind), index);
}

DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record) {
  record->id = 0;
  DetailRecord* existing = nullptr;
  const size_t length = platform::u16_length(record->name, kNameUnits);
  const ItemId id =
      find_detail_by_name(slot, -1, parent, record->kind, record->name, length, &existing);
  if (id != 0) {
    record->id = id;
    return existing;
  }
  RecordSlot fresh =
      take_free_record(slot.details, kDetailList, offsetof(DetailRecord, next_free), kFreeWord);
  if (fresh.record == nullptr) fresh = append_record(slot.details, kDetailList);
  if (fresh.record == nullptr) return nullptr;
  record->id = make_id(kind_of(record->kind), fresh.index);
  // The slot is zeroed now, and the caller gives it the kind, parent and
  // name it was asked for.
  auto* taken = reinterpret_cast<DetailRecord*>(fresh.record);
  note_detail_key(slot, fresh.index, detail_name_key(*taken));
  note_detail_key(slot, fresh.index, detail_name_key(record->kind, parent, record->name, length));
  return taken;
}

void free_detail(DbSlot& slot, DetailRecord* record, int32_t index) {
  int32_t& head = free_head(slot.details, kDetailList);
  record->depth = 0;
  record->kind = kFreeWord;
  record->next_free = head;
  head = index;
  slot.details.first.dirty = true;
  note_detail_name(slot, index);
}

}  // namespace tunex
