// Finding, handing out and reading attribute records.
#include "attributes/attributes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "attributes/attribute_index.h"
#include "storage/item_id.h"
#include "storage/name_lookup.h"
#include "storage/record_scan.h"

namespace tunex {
namespace {

// Names take part in comparisons up to the longest text field there is.
constexpr size_t kComparedUnits = kPathUnits;

// Where each category kind of a track lies: its list and level, the track's
// field that names the record above it (none at a tree's root) and the field
// that receives the record's id.
struct Placement {
  uint32_t kind;
  int list;
  int32_t level;
  ItemId DetailRecord::*parent;
  ItemId DetailRecord::*id;
};

constexpr Placement kPlacements[] = {
    {KIND_TOP, 0, 1, nullptr, &DetailRecord::top_id},
    {KIND_MID, 1, 1, nullptr, &DetailRecord::mid_id},
    {KIND_LOW, 2, 1, nullptr, &DetailRecord::low_id},
    {KIND_TOP_MID, 4, 2, &DetailRecord::top_id, &DetailRecord::top_mid_id},
    {KIND_MID_LOW, 5, 2, &DetailRecord::mid_id, &DetailRecord::mid_low_id},
    {KIND_TOP_MID_LOW, 6, 3, &DetailRecord::top_mid_id, &DetailRecord::top_mid_low_id},
};

// The record of `name` under `parent` in `list`, found or handed out; its id
// goes into *id only when there is a record.
AttributeRecord* find_or_add(DbSlot& slot, int list, int32_t level, ItemId parent, uint32_t kind,
                             const uint16_t* name, ItemId* id) {
  AttributeRecord* record = nullptr;
  ItemId found = find_attribute(slot, level, parent, kind, list, name, &record, true);
  if (found == 0) {
    RecordSlot fresh =
        take_free_record(slot.attributes, list, offsetof(AttributeRecord, next_free), 0);
    if (fresh.record == nullptr) fresh = append_record(slot.attributes, list);
    if (fresh.record == nullptr) return nullptr;
    record = reinterpret_cast<AttributeRecord*>(fresh.record);
    found = make_id(kind, fresh.index);
    // The slot is zeroed now, and its creator gives it this parent and name.
    note_attribute_key(slot, list, fresh.index, attribute_name_key(list, *record));
    note_attribute_key(slot, list, fresh.index, attribute_name_key(list, parent, name));
  }
  *id = found;
  return record;
}

// What find_attribute looks for: the same test on the index and on a scan.
struct AttributeQuery {
  int list;
  int32_t level;  // 0 for any
  ItemId parent_id;
  const uint16_t* name;

  uint64_t key() const { return attribute_name_key(list, parent_id, name); }

  bool matches(const AttributeRecord& record) const {
    if (level != 0 && record.level != level) return false;
    if (record.parent_id != parent_id) return false;
    return compare_names(name, kAttributeNameUnits, record.name, kAttributeNameUnits) == 0;
  }
};

}  // namespace

AttributeRecord* attribute_at(DbSlot& slot, int list, int32_t index, bool mark_dirty) {
  if (list < 0 || list >= slot.attributes.list_count()) return nullptr;
  return record_at_as<AttributeRecord>(slot.attributes, list, index, mark_dirty);
}

ItemId find_attribute(DbSlot& slot, int32_t level, ItemId parent_id, uint32_t kind, int list,
                      const uint16_t* name, AttributeRecord** found, bool mark) {
  const AttributeQuery query{list, level, parent_id, name};
  KeyIndex* names =
      list >= 0 && list < slot.attributes.list_count() ? attribute_names(slot) : nullptr;
  const std::optional<KeyIndexEntry> hit =
      look_up_name<AttributeNames>(names, slot.attributes, list, query);
  if (!hit) return 0;
  if (found != nullptr) *found = reinterpret_cast<AttributeRecord*>(hit->record);
  // A chunk marked whole needs no record marks, nor the lookup they take.
  if (mark && !hit->chunk->dirty) find_record(slot.attributes, list, hit->index).mark_dirty();
  return make_id(kind, hit->index);
}

AttributeRecord* find_or_add_attribute(DbSlot& slot, const uint16_t* name, DetailRecord* track,
                                       uint32_t kind) {
  for (const Placement& p : kPlacements) {
    if (p.kind != kind) continue;
    const ItemId parent = p.parent != nullptr ? track->*p.parent : 0;
    return find_or_add(slot, p.list, p.level, parent, kind, name, &(track->*p.id));
  }
  return nullptr;
}

AttributeRecord* find_or_add_playlist(DbSlot& slot, const uint16_t* name, ItemId* id) {
  return find_or_add(slot, kPlaylistList, 1, 0, KIND_PLAYLIST, name, id);
}

int read_attribute(DbSlot& slot, uint32_t kind, int32_t index, AttributeRecord* out) {
  if (!is_attribute_kind(kind)) {
    std::memset(out, 0, sizeof(*out));
    return TUNEX_E_NOT_FOUND;
  }
  return copy_record(slot.attributes, attribute_list_of(kind), index, out);
}

int compare_names(const uint16_t* a, size_t a_units, const uint16_t* b, size_t b_units) {
  a_units = std::min(a_units, kComparedUnits);
  b_units = std::min(b_units, kComparedUnits);
  for (size_t i = 0;; ++i) {
    const uint16_t x = i < a_units ? a[i] : 0;
    const uint16_t y = i < b_units ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

}  // namespace tunex
