// Reading, finding, handing out and freeing the slots of the detail list.
#include "details/detail.h"

#include <cstring>
#include <optional>

#include "details/name_index.h"
#include "details/speedups.h"
#include "platform/utf16.h"
#include "storage/item_id.h"
#include "storage/name_lookup.h"
#include "storage/record_scan.h"

namespace tunex {

DetailRecord* detail_at(DbSlot& slot, int32_t index, bool mark_dirty) {
  return record_at_as<DetailRecord>(slot.details, kDetailList, index, mark_dirty);
}

int read_detail(DbSlot& slot, int32_t index, DetailRecord* out) {
  return copy_record(slot.details, kDetailList, index, out);
}

int read_live_detail(DbSlot& slot, int32_t index, DetailRecord* out) {
  if (int result = read_detail(slot, index, out)) return result;
  if (out->kind != kFreeWord) return 0;
  // free_detail leaves the name and title in the slot, so the copy just made is wiped before the
  // item is reported as missing.
  std::memset(out, 0, sizeof(*out));
  return TUNEX_E_NOT_FOUND;
}

bool detail_named(const DetailRecord& record, const uint16_t* name, size_t name_length) {
  return platform::names_equal_ignore_case(name, name_length, record.name,
                                           platform::u16_length(record.name, kNameUnits));
}

namespace {

// What find_detail_by_name looks for: the same test on the index and on a scan.
struct NameQuery {
  int32_t depth;
  ItemId parent;
  uint32_t kind;
  const uint16_t* name;
  size_t name_length;
  uint64_t name_key;  // computed once for the lookup and for noting it

  uint64_t key() const { return name_key; }
  bool matches(const DetailRecord& record) const {
    if (record.kind != kind || record.parent != parent) return false;
    if (depth != -1 && depth != 0 && record.depth != depth) return false;
    return detail_named(record, name, name_length);
  }
};

NameQuery query_of(int32_t depth, ItemId parent, uint32_t kind, const uint16_t* name,
                   size_t name_length) {
  return {depth, parent,      kind,
          name,  name_length, detail_name_key(kind, parent, name, name_length).key};
}

ItemId find_by_query(DbSlot& slot, const NameQuery& query, DetailRecord** found) {
  const std::optional<KeyIndexEntry> hit =
      look_up_name<DetailNames>(detail_names(slot), slot.details, kDetailList, query);
  if (!hit) return 0;
  // *found is written only on a hit. allocate_detail sets its pointer to null first for that
  // reason.
  if (found != nullptr) *found = reinterpret_cast<DetailRecord*>(hit->record);
  // The id joins the kind byte of the queried kind word with the record's index; matches has
  // already made sure that the record has that same kind word.
  return make_id(kind_of(query.kind), hit->index);
}

}  // namespace

ItemId find_detail_by_name(DbSlot& slot, int32_t depth, ItemId parent, uint32_t kind,
                           const uint16_t* name, size_t name_length, DetailRecord** found) {
  return find_by_query(slot, query_of(depth, parent, kind, name, name_length), found);
}

NameKey item_name_key(ItemId parent, const PropatyRecord& record) {
  return detail_name_key(record.kind, parent, record.name, kNameUnits);
}

DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record) {
  return allocate_detail(slot, parent, record, item_name_key(parent, *record));
}

DetailRecord* allocate_detail(DbSlot& slot, ItemId parent, PropatyRecord* record,
                              const NameKey& name) {
  record->id = 0;
  DetailRecord* existing = nullptr;
  const NameQuery query{-1, parent, record->kind, record->name, name.length, name.key};
  const ItemId id = find_by_query(slot, query, &existing);
  if (id != 0) {
    record->id = id;
    return existing;
  }
  RecordSlot fresh =
      take_free_record(slot.details, kDetailList, offsetof(DetailRecord, next_free), kFreeWord);
  if (fresh.record == nullptr) fresh = append_record(slot.details, kDetailList);
  if (fresh.record == nullptr) return nullptr;
  record->id = make_id(kind_of(record->kind), fresh.index);
  note_parent_change(slot);
  // The slot is zeroed now, and the caller gives it the kind, parent and
  // name it was asked for before anything looks it up: no lookup asks for
  // the zeroed kind word, so the slot needs no entry under its zeroed key.
  auto* taken = reinterpret_cast<DetailRecord*>(fresh.record);
  if (!platform::speedup_on(kOneKeyPerNewRecord)) {
    note_detail_key(slot, fresh.index, detail_name_key(*taken));
  }
  note_detail_key(slot, fresh.index, query.key());
  return taken;
}

void note_parent_change(DbSlot& slot) {
  ++slot.parent_changes;
}

void free_detail(DbSlot& slot, DetailRecord* record, int32_t index) {
  int32_t& head = free_head(slot.details, kDetailList);
  record->depth = 0;
  record->kind = kFreeWord;
  // Pushes the slot on the front of the free list: with the head at 7, freeing index 3 stores 7 in
  // next_free and makes 3 the head. The old head must be saved before it is overwritten.
  record->next_free = head;
  head = index;
  slot.details.first.dirty = true;
  // Noted after the kind word has changed, so the key is that of a free slot. A lookup that still
  // reaches the record by its old key is turned down by the kind test in matches.
  note_detail_name(slot, index);
}

}  // namespace tunex
